/*
 * Builds the terminal's machine-readable output. Each free function turns one kind of session
 * object into a QJsonObject whose "event" key names that kind, and line serialises any of them as
 * one compact JSON text ending in a newline. The functions only read their arguments and hold no
 * state; their callers decide which one runs and when. Some keys are added only when their data is
 * present, so a missing key means the value is absent.
 */
#include "JsonEvents.h"

#include "private/PrivateConversation.h"
#include "protocol/Dispatcher.h"
#include "room/TUserRow.h"
#include "status/UserInfo.h"
#include "transfer/FileTransfers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mx::JsonEvents {
namespace {

QString colorText(const ChatColor& color) {
    // Each channel becomes two lowercase hex digits: red 255, green 0 and blue 16 give "#ff0010".
    return QStringLiteral("#%1%2%3")
        .arg(color.r, 2, 16, QLatin1Char('0'))
        .arg(color.g, 2, 16, QLatin1Char('0'))
        .arg(color.b, 2, 16, QLatin1Char('0'));
}

} // namespace

QJsonObject chat(const ChatLine& line) {
    QJsonObject object{{QStringLiteral("event"), QStringLiteral("chat")},
                       {QStringLiteral("pane"), line.pane},
                       {QStringLiteral("text"), line.text},
                       {QStringLiteral("color"), colorText(line.color)},
                       {QStringLiteral("bold"), line.style.bold},
                       {QStringLiteral("italic"), line.style.italic},
                       {QStringLiteral("underline"), line.style.underline}};
    // The prefix keys are added only when hasRestyledPrefix holds; other lines carry just the
    // seven base keys.
    if (line.hasRestyledPrefix()) {
        object.insert(QStringLiteral("prefixLength"), line.prefixLength);
        object.insert(QStringLiteral("prefixBold"), line.prefixStyle.bold);
        object.insert(QStringLiteral("prefixItalic"), line.prefixStyle.italic);
        object.insert(QStringLiteral("prefixUnderline"), line.prefixStyle.underline);
    }
    return object;
}

// The icon comes from the caller, not from the row.
QJsonObject user(const QString& action, const TUserRow& row, int icon) {
    return {{QStringLiteral("event"), QStringLiteral("user")},
            {QStringLiteral("action"), action},
            {QStringLiteral("nick"), row.Nick},
            {QStringLiteral("clientType"), row.ClientType},
            {QStringLiteral("ip"), row.IP},
            {QStringLiteral("timeOut"), row.TimeOut},
            {QStringLiteral("gender"), row.Gender},
            {QStringLiteral("status"), row.UserStatus},
            {QStringLiteral("icon"), icon}};
}

// kind is the sound event's name from Settings, not its number.
QJsonObject notification(const Notification& n) {
    return {{QStringLiteral("event"), QStringLiteral("notify")},
            {QStringLiteral("kind"), Settings::soundEventName(n.event)},
            {QStringLiteral("tray"), n.markTray},
            {QStringLiteral("sound"), n.playSound},
            {QStringLiteral("soundFile"), n.soundFile},
            {QStringLiteral("nick"), n.nick}};
}

QJsonObject question(int id, const Question& q) {
    return {{QStringLiteral("event"), QStringLiteral("question")},
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), q.title},
            {QStringLiteral("text"), q.text}};
}

QJsonObject error(const QString& message) {
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("text"), message}};
}

QJsonObject packet(const Received& r, const QString& nick) {
    return {{QStringLiteral("event"), QStringLiteral("packet")},
            {QStringLiteral("type"), QString::fromLatin1(r.packet.PacketType)},
            {QStringLiteral("from"), r.fromIP},
            {QStringLiteral("nick"), nick},
            {QStringLiteral("size"), r.size}};
}

QJsonObject state(const QString& what) {
    return {{QStringLiteral("event"), QStringLiteral("state")}, {QStringLiteral("state"), what}};
}

// These events use the same "private" event name as the waiting-line events printed by
// HistoryCommands; the action value tells them apart.
QJsonObject privateWindow(const QString& action, const PrivateConversation& c) {
    return {{QStringLiteral("event"), QStringLiteral("private")},
            {QStringLiteral("action"), action},
            {QStringLiteral("pane"), c.key()},
            {QStringLiteral("nick"), c.PeerNick},
            {QStringLiteral("ip"), c.PeerIP},
            {QStringLiteral("caption"), c.caption},
            {QStringLiteral("p2pState"), c.P2PState},
            {QStringLiteral("directPath"), c.directPathShown},
            {QStringLiteral("icon"), c.icon},
            {QStringLiteral("visible"), c.visible},
            {QStringLiteral("sealed"), c.sealed},
            {QStringLiteral("keyChanged"), c.keyChanged},
            {QStringLiteral("keyVerified"), c.keyVerified},
            {QStringLiteral("fingerprint"), c.fingerprint}};
}

QJsonObject nick(const QString& nick) {
    return {{QStringLiteral("event"), QStringLiteral("nick")}, {QStringLiteral("nick"), nick}};
}

// size and bytes go out as doubles because JSON numbers are doubles; values up to 2^53 stay exact.
QJsonObject transfer(const TransferEvent& e) {
    QJsonObject object{{QStringLiteral("event"), QStringLiteral("transfer")},
                       {QStringLiteral("direction"), e.direction},
                       {QStringLiteral("action"), e.action},
                       {QStringLiteral("nick"), e.nick},
                       {QStringLiteral("ip"), e.ip},
                       {QStringLiteral("name"), e.name},
                       {QStringLiteral("size"), double(e.size)},
                       {QStringLiteral("bytes"), double(e.bytes)},
                       {QStringLiteral("percent"), e.percent},
                       {QStringLiteral("mode"), e.mode},
                       {QStringLiteral("sealed"), e.sealed}};
    // path and error appear only when they are non-empty.
    if (!e.path.isEmpty())
        object.insert(QStringLiteral("path"), e.path);
    if (!e.error.isEmpty())
        object.insert(QStringLiteral("error"), e.error);
    // The folder keys appear only for folder transfers. A negative files count leaves "files" out,
    // while filesDone and file are always given.
    if (e.folder) {
        object.insert(QStringLiteral("folder"), true);
        if (e.files >= 0)
            object.insert(QStringLiteral("files"), e.files);
        object.insert(QStringLiteral("filesDone"), e.filesDone);
        object.insert(QStringLiteral("file"), e.file);
    }
    return object;
}

QJsonObject server(const QString& state, const QString& text, bool tls,
                   const QString& fingerprint) {
    return {{QStringLiteral("event"), QStringLiteral("server")},
            {QStringLiteral("state"), state},
            {QStringLiteral("text"), text},
            {QStringLiteral("tls"), tls},
            {QStringLiteral("fingerprint"), fingerprint}};
}

QJsonObject password(const QString& state, const QString& text) {
    return {{QStringLiteral("event"), QStringLiteral("password")},
            {QStringLiteral("state"), state},
            {QStringLiteral("text"), text}};
}

QJsonObject topic(const QString& topic, const QString& nick) {
    return {{QStringLiteral("event"), QStringLiteral("topic")},
            {QStringLiteral("topic"), topic},
            {QStringLiteral("nick"), nick}};
}

QJsonObject info(const InfoRow& row) {
    // Computer names hold no "@"; user names may.
    const qsizetype at = row.user.lastIndexOf(u'@');
    // delayMs is JSON null, not 0, when the answer's delay is unknown.
    return {{QStringLiteral("event"), QStringLiteral("info")},
            {QStringLiteral("nick"), row.nick},
            {QStringLiteral("ip"), row.ip},
            {QStringLiteral("user"), at < 0 ? row.user : row.user.left(at)},
            {QStringLiteral("computer"), at < 0 ? QString() : row.user.mid(at + 1)},
            {QStringLiteral("version"), row.version},
            {QStringLiteral("os"), row.os},
            {QStringLiteral("uptime"), row.uptime},
            {QStringLiteral("delayMs"),
             row.delayMs ? QJsonValue(double(*row.delayMs)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("away"), row.away}};
}

QJsonObject ignored(const QStringList& nicks) {
    return {{QStringLiteral("event"), QStringLiteral("ignored")},
            {QStringLiteral("nicks"), QJsonArray::fromStringList(nicks)}};
}

QJsonObject stats(const Topic::Statistics& s, const QDateTime& now) {
    // The traffic counters are qint32. Passing them through quint32 shows a counter that passed
    // 2^31 and turned negative as its unsigned value, so -1 becomes 4294967295. topicAge is the
    // number of seconds from the set time to now, or null while no set time is known.
    return {{QStringLiteral("event"), QStringLiteral("stats")},
            {QStringLiteral("users"), s.users},
            {QStringLiteral("away"), s.away},
            {QStringLiteral("bytesSent"), double(quint32(s.bytesSent))},
            {QStringLiteral("bytesReceived"), double(quint32(s.bytesReceived))},
            {QStringLiteral("topic"), s.topic},
            {QStringLiteral("topicSetBy"), s.topicSetBy},
            {QStringLiteral("topicAge"), s.topicSetTime.isValid()
                                             ? QJsonValue(double(s.topicSetTime.secsTo(now)))
                                             : QJsonValue(QJsonValue::Null)}};
}

QByteArray line(const QJsonObject& object) {
    // Compact output contains no line breaks, because newlines inside strings are escaped, so the
    // appended newline makes each event exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace mx::JsonEvents
