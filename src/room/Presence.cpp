/*
 * Keeps the session's user list in step with presence traffic, registering one handler per message
 * under both its T and MXSrv type names. Joins, join answers and keep-alives add or refresh rows;
 * exits and time-outs drop them, except that a row with the unread mark stays as StatusNotInRoom
 * and gets the mark back when the user reappears. Timer2 sends the own keep-alive, and Timer1
 * times out LAN rows whose mark no keep-alive cleared. Lines go to the chat area and the log, and
 * private windows learn of changes through signals.
 */
#include "Presence.h"

#include "chat/TimeFormat.h"
#include "room/IgnoreCheck.h"
#include "room/TypingNotices.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

namespace mx {

Presence::Presence(MXSession& session)
    : QObject(&session), m_session(session), m_users(session.users()) {
    // The handlers hold args by reference, so the session's PacketArgs must outlive them.
    const PacketArgs& args = session.args();
    for (const char* type : {"TEnter", "MXSrvEnter"})
        session.onPacket(QLatin1String(type),
                         [this, &args](const Received& r) { Recv_ENTER(args.Enter(r)); });
    for (const char* type : {"TEnterResponse", "MXSrvEnterResponse"})
        session.onPacket(QLatin1String(type), [this, &args](const Received& r) {
            Recv_ENTERRESPONSE(args.EnterResponse(r));
        });
    for (const char* type : {"TExit", "MXSrvExit"})
        session.onPacket(QLatin1String(type),
                         [this, &args](const Received& r) { Recv_EXIT(args.Exit(r)); });
    for (const char* type : {"TTimeOut", "MXSrvTimeOut"})
        session.onPacket(QLatin1String(type),
                         [this, &args](const Received& r) { Recv_TIMEOUT(args.TimeOut(r)); });
    session.onPacket(QStringLiteral("TTimedOut"), [this, &args](const Received& r) {
        Recv_TIMEDOUT(args.Text(r.packet.Payload));
    });
    // Built once and copied into both typing handlers; it reads the ignore table on each call, so
    // later edits to the table count.
    const IgnoreCheck ignored = IgnoreListCheck(session.settings().IgnoreList());
    for (const char* type : {"TWriting", "MXSrvWriting"})
        session.onPacket(QLatin1String(type), [this, ignored, &args](const Received& r) {
            Recv_WRITING(m_users, args.Nick(r), ignored);
        });
    for (const char* type : {"TWritingEnd", "MXSrvWritingEnd"})
        session.onPacket(QLatin1String(type), [this, ignored, &args](const Received& r) {
            Recv_WRITINGEND(m_users, args.Nick(r), ignored);
        });
    connect(&session.Timer1(), &MxTimer::timeout, this, &Presence::Timer1Timer);
    connect(&session.Timer2(), &MxTimer::timeout, this, &Presence::Timer2Timer);
}

TUserRow Presence::heardRow(int row, const QString& nick, int clientType, const QString& address,
                            int gender, int status) const {
    TUserRow values = row >= 0 ? m_users.row(row) : TUserRow{};
    values.Nick = nick;
    values.ClientType = clientType;
    values.IP = address;
    values.TimeOut = false;
    values.Gender = gender;
    values.UserStatus = status;
    return values;
}

bool Presence::isOwnNick(const QString& nick) const {
    return m_session.isOwnNick(nick);
}

QString Presence::timeText() const {
    return TimeFormat::TimeToStr(m_session.clock().now());
}

void Presence::show(const QString& line, const QString& fallbackAddress) {
    // When addSystemLine returns false, entry 49 with the address is shown instead, but only if
    // one was passed; an empty but non-null address still counts as passed.
    if (!m_session.addSystemLine(line) && !fallbackAddress.isNull())
        m_session.addSystemLine(m_session.language().LngToStr1(49, 0, fallbackAddress));
}

QByteArray Presence::OwnStatusText(bool ignoringThem) const {
    QByteArray text = m_session.IsAway ? "OnAway" : m_session.TypingSent ? "Writing" : "NotOnAway";
    return ignoringThem ? "IgnoringYou-" + text : text;
}

QByteArray Presence::TopicAgeText() const {
    if (!m_session.TopicSetTime.isValid())
        return "NotSet";
    // Example: a topic set 36 hours ago is 129600000 ms, written "1.5000000000000;" followed by
    // the setter's nick.
    const double days =
        double(m_session.TopicSetTime.msecsTo(m_session.clock().now())) / 86400000.0;
    return QByteArray::number(days, 'f', 13) + ';' + m_session.wire(m_session.TopicSetBy);
}

void Presence::Recv_ENTER(const EnterArgs& a) {
    const LanguageTable& lng = m_session.language();
    const Settings& settings = m_session.settings();
    // A relay server uses entry 5 instead of 0, is shown despite ignoring or the join setting, and
    // gets no private-window change.
    const bool relay = IsRelayServer(a.clientType);
    const bool ignored = m_session.isIgnored(a.nick);
    const QString line = relay ? lng.LngToStr4(5, a.gender, a.nick, timeText(), a.info, a.address)
                               : lng.LngToStr4(0, a.gender, a.nick, timeText(), a.info, a.address);

    if (!ignored || relay) {
        if (settings.ShowEvent(TSoundEvent::Join) || relay)
            show(line, a.address);
        if (!relay)
            Q_EMIT privateWindowChange(Change::Joined, a.nick, a.address,
                                       lng.LngToStr2(1, a.gender, a.nick, timeText()),
                                       IconAvailable);
        if (isOwnNick(a.nick)) {
            // The network tells us under which address our own broadcasts arrive.
            if (m_session.LanMode()) {
                // The settings and the sending socket both take the heard address.
                m_session.settings().setIPAddress(a.address);
                m_session.sender().setLocalAddress(a.address);
            }
        } else if (!m_session.frontEnd().isMainWindowVisible() || settings.AlwaysPlaySound()) {
            m_session.NotifyEvent(TSoundEvent::Join, a.nick);
        }
    }
    // Logged even for an ignored nick.
    m_session.logLine(line);

    int row = m_users.LVFindItem(a.nick);
    // A kept row comes back with the unread mark added, e.g. StatusAway + UnreadMark for a user
    // who rejoins while away.
    const bool wasKept = row >= 0 && m_users.row(row).UserStatus == StatusNotInRoom;
    TUserRow values =
        heardRow(row, a.nick, a.clientType, a.address, a.gender,
                 (a.away ? StatusAway : StatusAvailable) + (wasKept ? UnreadMark : 0));
    values.ImageIndex = IconForRow(values.UserStatus, a.clientType, ignored);
    row = m_users.AddOrUpdateRow(values);

    // Every join but the own is answered; an ignored joiner gets the "IgnoringYou-" status.
    if (!isOwnNick(a.nick)) {
        m_session.broadcast("TEnterResponse", m_session.wire(m_session.Topic),
                            m_session.ownGender(), TopicAgeText(), OwnStatusText(ignored));
        Q_EMIT joinAnswered(a.nick, a.address);
    }
}

void Presence::Recv_ENTERRESPONSE(const EnterResponseArgs& a) {
    const int existing = m_users.LVFindItem(a.nick);
    // An answer from a user already present leaves the list untouched.
    if (existing < 0 || m_users.row(existing).UserStatus == StatusNotInRoom) {
        const bool wasKept = existing >= 0;
        const bool ignored = m_session.isIgnored(a.nick);
        TUserRow values = heardRow(existing, a.nick, a.clientType, a.address, a.gender,
                                   a.status + (wasKept ? UnreadMark : 0));
        // Here the ignore icon wins over the relay server's.
        values.ImageIndex = ignored ? IconForIgnored(values.UserStatus)
                                    : IconForRow(values.UserStatus, a.clientType, false);
        m_users.AddOrUpdateRow(values);
        // An ignored user is told so by a TIgnore broadcast carrying their nick.
        if (ignored)
            m_session.broadcast("TIgnore", Random1, Random2, Random3, m_session.wire(a.nick));
    }

    // Only an answer carrying a topic fills an empty own topic; age and setter are parsed before
    // the signal so topicChanged handlers see them.
    if (m_session.Topic.isEmpty() && !a.topic.isEmpty()) {
        parseTopicInfo(a.topicInfo);
        m_session.Topic = a.topic;
        Q_EMIT topicChanged();
    }
}

void Presence::parseTopicInfo(const QString& topicInfo) {
    // An empty text or "NotSet" leaves setter and time unchanged.
    if (topicInfo.isEmpty() || topicInfo == u"NotSet")
        return;
    // "days;nick". The days never hold a ";", so the first one separates the parts even when the
    // nick is long or contains one.
    const qsizetype separator = topicInfo.indexOf(u';');
    // Without a ";" the whole text is read as days and the setter stays as it was.
    QString days = topicInfo;
    if (separator >= 0) {
        m_session.TopicSetBy = topicInfo.mid(separator + 1);
        days.truncate(separator);
    }
    // Windows copies write the decimal separator of their locale.
    days.replace(u',', u'.');
    bool ok = false;
    const double value = days.trimmed().toDouble(&ok);
    // Example: "0,5;bob" gives setter bob and a time of now minus 43200000 ms; negatives, NaN and
    // 1e7 days or more are dropped, which keeps the product far inside qint64.
    if (ok && value >= 0 && value < 1e7)
        m_session.TopicSetTime = m_session.clock().now().addMSecs(-qint64(value * 86400000.0));
}

void Presence::Recv_EXIT(const ExitArgs& a) {
    if (!m_session.Running())
        return;
    const LanguageTable& lng = m_session.language();
    const Settings& settings = m_session.settings();
    const bool relay = IsRelayServer(a.clientType);
    const bool ignored = m_session.isIgnored(a.nick);
    QString line;
    // A relay exit uses entry 6, is shown despite ignoring or settings, and skips the private
    // window.
    if (relay) {
        line = lng.LngToStr2(6, a.gender, a.nick, timeText());
        show(line);
    } else {
        line = lng.LngToStr2(2, a.gender, a.nick, timeText());
        if (!ignored && settings.ShowEvent(TSoundEvent::Leave))
            show(line);
        Q_EMIT privateWindowChange(Change::Left, a.nick, a.address, line, IconNotInRoom);
    }

    const int row = m_users.LVFindItem(a.nick);
    if (row >= 0) {
        // A row with the unread mark is kept as not in room; any other row is removed.
        if (HasUnreadMark(m_users.row(row).UserStatus))
            m_users.SetStatusAndIcon(row, StatusNotInRoom, IconNotInRoom);
        else
            m_users.removeRows(row, 1);
    }

    m_session.NotifyStandard(TSoundEvent::Leave, a.nick);
    if (!ignored)
        m_session.logLine(line);
}

void Presence::Recv_TIMEOUT(const TimeOutArgs& a) {
    const Settings& settings = m_session.settings();
    int row = m_users.LVFindItem(a.nick);
    // A present user's keep-alive only clears the mark and refreshes address and gender; the nick
    // is unchanged, so row stays valid across the three setter calls.
    if (row >= 0 && m_users.row(row).UserStatus != StatusNotInRoom) {
        m_users.SetTimeOut(row, false);
        m_users.SetIP(row, a.address);
        m_users.SetGender(row, a.gender);
        if (a.nick.compare(m_session.ownWireNick(), Qt::CaseInsensitive) == 0 &&
            a.address != settings.IPAddress())
            Q_EMIT ownNickFromOtherAddress(a.address);
        return;
    }

    // Otherwise the user is resurrected; a kept row (row >= 0) gets the unread mark back on the
    // heard status.
    const bool relay = IsRelayServer(a.clientType);
    const bool ignored = m_session.isIgnored(a.nick);
    const QString line = m_session.language().LngToStr2(4, a.gender, a.nick, timeText());
    TUserRow values = heardRow(row, a.nick, a.clientType, a.address, a.gender,
                               a.status + (row >= 0 ? UnreadMark : 0));
    values.ImageIndex = IconForRow(values.UserStatus, a.clientType, ignored);
    m_users.AddOrUpdateRow(values);

    if (!ignored && settings.ShowEvent(TSoundEvent::Resurrect))
        show(line);
    // Relay servers are neither sent TIgnore nor reported to private windows.
    if (!relay) {
        if (ignored)
            m_session.broadcast("TIgnore", Random1, Random2, Random3, m_session.wire(a.nick));
        Q_EMIT privateWindowChange(Change::Resurrected, a.nick, a.address, line,
                                   IsAwayStatus(values.UserStatus) ? IconAway : IconAvailable);
    }
    m_session.NotifyStandard(TSoundEvent::Resurrect, a.nick);
    if (!ignored)
        m_session.logLine(line);
}

void Presence::Timer2Timer() {
    // Sent to everyone, so never in the "IgnoringYou-" form.
    m_session.broadcast("TTimeOut", m_session.ownGender(), Random2, Random3, OwnStatusText(false));
}

void Presence::Timer1Timer() {
    // Walking from the end lets timedOut remove rows without skipping any not yet visited.
    m_users.WalkFromLast([this](int row) {
        const TUserRow& user = m_users.row(row);
        if ((user.ClientType != ClientLan && user.ClientType != ClientLanServer) ||
            user.UserStatus == StatusNotInRoom)
            return;
        // The first tick only sets the mark, and a keep-alive clears it; a mark still set at the
        // next tick times the user out, so a silent user goes at the second tick after its last
        // keep-alive.
        if (!user.TimeOut) {
            m_users.SetTimeOut(row, true);
            return;
        }
        timedOut(row);
    });
}

void Presence::Recv_TIMEDOUT(const QString& nick) {
    const int row = m_users.LVFindItem(nick);
    if (row >= 0)
        timedOut(row);
}

void Presence::timedOut(int row) {
    const TUserRow user = m_users.row(row);
    const Settings& settings = m_session.settings();
    const bool ignored = m_session.isIgnored(user.Nick);
    const QString line = m_session.language().LngToStr2(3, user.Gender, user.Nick, timeText());
    if (!ignored && settings.ShowEvent(TSoundEvent::TimeOut))
        show(line);
    // Private windows get entry 69 instead of entry 3, and the line is logged, even for ignored
    // nicks.
    Q_EMIT privateWindowChange(
        Change::TimedOut, user.Nick, user.IP,
        m_session.language().LngToStr2(69, user.Gender, user.Nick, timeText()), IconNotInRoom);
    m_session.NotifyLoose(TSoundEvent::TimeOut, user.Nick);
    m_session.logLine(line);

    // A row already kept as not in room is removed, not kept again.
    if (HasUnreadMark(user.UserStatus) && user.UserStatus != StatusNotInRoom)
        m_users.SetStatusAndIcon(row, StatusNotInRoom, IconNotInRoom);
    else
        m_users.removeRows(row, 1);
}

} // namespace mx
