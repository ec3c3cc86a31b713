#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

namespace mx {

class MXSession;

// The room's topic: taking over a "TTopicSet", setting it from the statistics window, and the
// figures that window shows.
class Topic : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxTopicLength = 253;

    explicit Topic(MXSession& session);

    void Recv_TOPICSET(const QString& nick, const QString& ip, int gender, const QString& topic);

    // The topic as the statistics window offers it for editing: without the setter's nick.
    QString editableText() const;
    enum class SetResult { Unchanged, TooLong, Sent };
    // The statistics window's OK: nothing when text is still the topic, refused when too long;
    // an empty text becomes "I didn't like the topic" (written back into text). The topic itself
    // changes when the broadcast comes back.
    SetResult setFromDialog(QString& text);

    struct Statistics {
        int users = 0;
        int away = 0;
        qint32 bytesSent = 0;
        qint32 bytesReceived = 0;
        QString topic; // caption "text (nick)"; empty while unknown
        QString topicSetBy;
        QDateTime topicSetTime; // invalid while unknown
        QString usersLine;      // the window's labels, in the user's language
        QString awayLine;
        QString topicSetLine; // empty while no topic is known
        QString sentLine;
        QString receivedLine;
    };
    Statistics statistics() const;

Q_SIGNALS:
    // A new topic: the text and its setter from a "TTopicSet"; from a join answer the whole
    // caption "text (nick)" and an empty nick.
    void topicChanged(const QString& topic, const QString& nick);

private:
    MXSession& m_session;
};

// The title bar's topic: the caption cut from the end until it fits maxWidth with "..." after it
// (nothing cut when it fits or maxWidth is 0 or less), measured by width.
struct FittedTopic {
    QString text;
    bool cut = false;
};
FittedTopic FitTopic(const QString& caption, int maxWidth,
                     const std::function<int(const QString&)>& width);
// The hint shows the whole caption; "|" would split a hint in two, so it becomes a broken bar.
QString TopicHint(const QString& caption);

} // namespace mx
