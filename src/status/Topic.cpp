/*
 * Keeps the room topic in the session. A received "TTopicSet", sent directly or relayed by a
 * server, overwrites the session's topic caption, set time and setter address, emits topicChanged,
 * and prints and logs a line; a join answer only re-emits the caption already stored.
 * setFromDialog only broadcasts, so the stored topic changes when that broadcast comes back
 * through Recv_TOPICSET. statistics gathers user counts, traffic and the stored topic for the
 * statistics window. FitTopic and TopicHint prepare the caption for the title bar.
 */
#include "Topic.h"

#include "chat/TimeFormat.h"
#include "protocol/Packet.h"
#include "protocol/PacketArgs.h"
#include "protocol/PacketSender.h"
#include "room/Presence.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

namespace mx {

Topic::Topic(MXSession& session) : QObject(&session), m_session(session) {
    const PacketArgs& args = session.args();
    for (const char* type : {"TTopicSet", "MXSrvTopicSet"})
        session.onPacket(QLatin1String(type), [this, &args](const Received& r) {
            // Through a server the setter's address travels in Param2; when sent directly, the
            // packet's source address is the setter's address.
            const QString ip = r.viaServer ? QString::fromLatin1(r.packet.Param2) : r.fromIP;
            Recv_TOPICSET(args.Nick(r), ip, PacketArgs::GenderFlag(r.packet.Param1),
                          args.Text(r.packet.Payload));
        });
    // A newcomer learns the topic from the join answers.
    connect(&session.presence(), &Presence::topicChanged, this,
            [this] { Q_EMIT topicChanged(m_session.Topic, QString()); });
}

void Topic::Recv_TOPICSET(const QString& nick, const QString& ip, int gender,
                          const QString& topic) {
    // One clock reading serves both the stored set time and the log line's time stamp, so the two
    // always match.
    const QDateTime now = m_session.clock().now();
    // Taken over even from an ignored user; only printing, notifying and logging are not.
    m_session.TopicSetTime = now;
    // Example: topic "Hi" from "Ann" is stored as the caption "Hi (Ann)", which editableText
    // splits again. TopicSetBy holds the address, not the nick.
    m_session.Topic = topic + QStringLiteral(" (") + nick + u')';
    m_session.TopicSetBy = ip;
    Q_EMIT topicChanged(topic, nick);

    const LanguageTable& lng = m_session.language();
    const QString line = lng.LngToStr2(7, gender, nick, m_session.Topic);
    const bool ignored = m_session.isIgnored(nick);
    // If the system line cannot be added, a fallback language entry carrying the setter's address
    // is printed in its place.
    if (!ignored && m_session.settings().ShowEvent(TSoundEvent::TopicSet) &&
        !m_session.addSystemLine(line))
        m_session.addSystemLine(lng.LngToStr1(49, 0, ip));
    m_session.NotifyStandard(TSoundEvent::TopicSet, nick);
    if (!ignored)
        m_session.logLine(TimeFormat::TimeToStr(now) + line);
}

QString Topic::editableText() const {
    // The caption is "text (nick)": the setter's nick is not part of the topic.
    const QString& caption = m_session.Topic;
    if (!caption.endsWith(u')'))
        return caption;
    // The last " (" is taken, so "a (b) (Ann)" gives "a (b)". A caption ending in ")" without " ("
    // is returned whole.
    const qsizetype open = caption.lastIndexOf(QStringLiteral(" ("));
    return open < 0 ? caption : caption.left(open);
}

Topic::SetResult Topic::setFromDialog(QString& text) {
    // Both forms count as unchanged, so confirming the dialog with either the offered text or the
    // full caption sends nothing.
    if (text == editableText() || text == m_session.Topic)
        return SetResult::Unchanged;
    // The limit is checked before the empty text is replaced, and it counts QString characters,
    // not encoded bytes.
    if (text.size() > MaxTopicLength)
        return SetResult::TooLong;
    if (text.isEmpty())
        text = QStringLiteral("I didn't like the topic");
    m_session.broadcast("TTopicSet", m_session.ownGender(), Random2, Random3, m_session.wire(text));
    return SetResult::Sent;
}

Topic::Statistics Topic::statistics() const {
    Statistics s;
    const UserListModel& users = m_session.users();
    s.users = users.count();
    // users is the row count; a row counts as away when IsAwayStatus holds for its status.
    for (int i = 0; i < users.count(); ++i)
        s.away += IsAwayStatus(users.row(i).UserStatus) ? 1 : 0;
    s.bytesSent = m_session.sender().BytesSent;
    s.bytesReceived = m_session.dispatcher().BytesReceived;
    s.topic = m_session.Topic;
    s.topicSetBy = m_session.TopicSetBy;
    s.topicSetTime = m_session.TopicSetTime;

    const LanguageTable& lng = m_session.language();
    s.usersLine = lng.LngToStr1(82, 0, QString::number(s.users));
    s.awayLine = lng.LngToStr1(83, 0, QString::number(s.away));
    s.sentLine = lng.LngToStr1(88, 0, Dispatcher::FormatTraffic(s.bytesSent));
    s.receivedLine = lng.LngToStr1(87, 0, Dispatcher::FormatTraffic(s.bytesReceived));
    if (s.topicSetTime.isValid()) {
        const QDateTime now = m_session.clock().now();
        // A topic set today gets entry 138 with its time only; one set on an earlier day gets
        // entry 139 with date and time.
        if (s.topicSetTime.date() == now.date())
            s.topicSetLine = lng.LngToStr2(
                138, 0, TimeFormat::FormatDateTime(QStringLiteral("hh:mm"), s.topicSetTime),
                s.topicSetBy);
        else
            s.topicSetLine = lng.LngToStr2(
                139, 0,
                TimeFormat::FormatDateTime(QStringLiteral("dd.mm.yyyy   hh:mm"), s.topicSetTime),
                s.topicSetBy);
    }
    return s;
}

FittedTopic FitTopic(const QString& caption, int maxWidth,
                     const std::function<int(const QString&)>& width) {
    if (maxWidth <= 0 || width(caption) <= maxWidth)
        return {caption, false};
    const QString dots = QStringLiteral("...");
    QString head = caption;
    // Example with one unit per character and maxWidth 6: "abcdefgh" (8 units) loses characters
    // until "abc..." measures 6. A trailing low surrogate is chopped together with its high half,
    // so a pair is never split. If even "..." is wider than maxWidth, head empties and "..." alone
    // is returned with cut set.
    while (!head.isEmpty() && width(head + dots) > maxWidth)
        head.chop(head.size() > 1 && head.back().isLowSurrogate() ? 2 : 1);
    return {head + dots, true};
}

QString TopicHint(const QString& caption) {
    // Replaces on a copy and leaves the caption itself unchanged.
    return QString(caption).replace(u'|', QChar(0xA6));
}

} // namespace mx
