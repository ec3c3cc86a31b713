/*
 * Collects the users window's rows. imgUsersClick clears the rows and broadcasts a request; answer
 * replies with "TInfo" to every request heard, and receiveInfo turns the answers that arrive
 * within the answer window into rows. answer and receiveInfo share m_requestTime, which decides
 * whether answers count at all, and m_otherRequestHeard, which decides whether their delay means
 * anything. AddInfoRow keeps one row per nick up to MaxRows. ListView1ColumnClick sorts the kept
 * rows with ListView1Compare.
 */
#include "UserInfo.h"

#include "protocol/Packet.h"
#include "protocol/PacketArgs.h"
#include "protocol/TextHelpers.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

#include <algorithm>

namespace mx {
namespace {

// "1.11" by "." or "2:05" by ":": the numbers before and after the first separator.
std::pair<int, int> twoNumbers(const QString& text, QChar separator) {
    // The pairs compare numerically, part by part, so "1.9" (1,9) sorts before "1.11" (1,11).
    // Without a separator the second number is 0, and text that is not a number counts as 0.
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return {text.trimmed().toInt(), 0};
    return {text.left(at).trimmed().toInt(), text.mid(at + 1).trimmed().toInt()};
}

template <typename T> int threeWay(const T& a, const T& b) {
    // This needs only operator<, which both std::pair and QByteArray provide.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

UserInfo::UserInfo(MXSession& session) : QObject(&session), m_session(session) {
    for (const char* type : {"TInfoRequest", "MXSrvInfoRequest"})
        session.onPacket(QLatin1String(type), [this](const Received& r) { answer(r); });
    for (const char* type : {"TInfo", "MXSrvInfo"})
        session.onPacket(QLatin1String(type), [this](const Received& r) { receiveInfo(r); });
}

QString UserInfo::RunningTime(int minutes) {
    // Example: 125 minutes gives "2:05". The minutes are zero-padded to two digits; the hours are
    // not.
    return QString::number(minutes / 60) + u':' +
           QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString UserInfo::NormaliseRunningTime(const QString& text) {
    const qsizetype hoursEnd = text.indexOf(QStringLiteral(" h"));
    if (hoursEnd < 0)
        return text;
    // Trace for "5 h, 7 min": " h" is at index 1, and skipping " h, " leaves "7 min". Truncating
    // at " min" leaves "7", padding gives "07", and the result is "5:07". For "5 h" nothing
    // follows, so "5:" is cut back to "5".
    QString minutes = text.mid(hoursEnd + 4);
    if (const qsizetype end = minutes.indexOf(QStringLiteral(" min")); end >= 0)
        minutes.truncate(end);
    if (minutes.size() == 1)
        minutes.prepend(u'0');
    QString result = text.left(hoursEnd) + u':' + minutes;
    if (result.endsWith(u':'))
        result.chop(1);
    return result;
}

QByteArray UserInfo::IPSortKey(const QString& ip) {
    QByteArray key;
    for (const QString& part : ip.split(u'.'))
        key.append(char(quint8(qBound(0, part.toInt(), 255))));
    return key;
}

int UserInfo::ListView1Compare(const InfoRow& a, const InfoRow& b, int column) {
    switch (column) {
    case NickColumn:
        return QString::localeAwareCompare(a.nick, b.nick);
    case UserColumn:
        return QString::localeAwareCompare(a.user, b.user);
    case OSColumn:
        return QString::localeAwareCompare(a.os, b.os);
    case IPColumn:
        return threeWay(IPSortKey(a.ip), IPSortKey(b.ip));
    case VersionColumn:
        return threeWay(twoNumbers(a.version, u'.'), twoNumbers(b.version, u'.'));
    case PresentColumn:
        return threeWay(twoNumbers(a.uptime, u':'), twoNumbers(b.uptime, u':'));
    case DelayColumn:
        // An answer without a delay counts as -1, so ascending order puts those rows before every
        // timed one.
        return threeWay(a.delayMs.value_or(-1), b.delayMs.value_or(-1));
    default:
        // An unknown column treats every pair as equal, so the order stays as it was.
        return 0;
    }
}

void UserInfo::ListView1ColumnClick(int column) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Switching to a different column keeps the current direction rather than going back to
    // ascending.
    if (column == m_sortColumn)
        m_sortAscending = !m_sortAscending;
    m_sortColumn = column;
    // stable_sort keeps arrival order among equal keys. The descending branch flips the test
    // rather than the arguments, so it remains a strict ordering.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const InfoRow& a, const InfoRow& b) {
        const int order = ListView1Compare(a, b, m_sortColumn);
        return m_sortAscending ? order < 0 : order > 0;
    });
    Q_EMIT rowsSorted();
}

void UserInfo::imgUsersClick() {
    // Clearing m_nicks as well lets nicks from the previous round be added again.
    m_rows.clear();
    m_nicks.clear();
    Q_EMIT cleared();
    m_requestTime = m_session.clock().monotonicMs();
    m_otherRequestHeard = false;
    m_session.broadcast("TInfoRequest", Random1, Random2, Random3, Komunikat);
}

void UserInfo::answer(const Received& r) {
    // The flag is raised only while an own request is outstanding, but the reply itself is
    // broadcast for every request heard.
    const Settings& settings = m_session.settings();
    // The own request comes back from the own address; anybody else's makes the answers that
    // follow answers to him.
    if (m_requestTime &&
        (r.fromIP != settings.IPAddress() || !m_session.isOwnNick(m_session.args().Nick(r))))
        m_otherRequestHeard = true;
    // Anybody may ask, ignored users included.
    m_session.broadcast(
        "TInfo", m_session.IsAway ? "OnAway" : "NotOnAway",
        m_session.wire(settings.OSVersionText()), RunningTime(m_session.UptimeMinutes).toLatin1(),
        m_session.wire(settings.WindowsUserName() + u'@' + settings.ComputerName()));
}

void UserInfo::receiveInfo(const Received& r) {
    // With no own request outstanding, the answer is dropped.
    if (!m_requestTime)
        return;
    const qint64 delay = m_session.clock().monotonicMs() - *m_requestTime;
    // The first answer after the window also ends the request, so later answers are dropped at the
    // check above until the next imgUsersClick.
    if (delay > AnswerWindowMs) {
        m_requestTime.reset();
        return;
    }
    const PacketArgs& args = m_session.args();
    const TPacket& p = r.packet;
    InfoRow row;
    row.nick = args.Nick(r);
    QByteArray address = r.fromIP.toLatin1();
    QByteArray userAtComputer = p.Payload;
    // Relayed answers carry the sender's address before the first NUL of the payload and
    // user@computer after it. Direct answers use the packet's source address and the whole
    // payload.
    if (r.viaServer)
        SplitAtFirstNul(p.Payload, 1, address, userAtComputer);
    row.ip = QString::fromLatin1(address);
    row.user = args.Text(userAtComputer);
    row.version = QString::fromLatin1(p.Version);
    row.os = args.Text(p.Param2);
    row.uptime = NormaliseRunningTime(args.Text(p.Param3));
    row.away = p.Param1 == "OnAway";
    row.clientType = PacketArgs::ClientType(r, p.Param1 == "MXServer");
    if (!m_otherRequestHeard)
        row.delayMs = delay;
    AddInfoRow(std::move(row));
}

void UserInfo::AddInfoRow(InfoRow row) {
    // The first answer per nick wins.
    if (m_rows.size() >= MaxRows || m_nicks.contains(row.nick))
        return;
    m_nicks.insert(row.nick);
    // The relay server icon takes precedence over away, so an away server still shows the server
    // icon.
    row.icon = IsRelayServer(row.clientType) ? IconRelayServer
               : row.away                    ? IconAway
                                             : IconAvailable;
    m_rows.append(std::move(row));
    // The new row is always the last, since rows are only ever appended here.
    Q_EMIT rowAdded(int(m_rows.size() - 1));
}

} // namespace mx
