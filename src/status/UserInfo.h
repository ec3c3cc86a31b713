#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace mx {

class MXSession;
struct Received;

// One answer to the users window's request.
struct InfoRow {
    QString nick;
    QString user; // Windows user + "@" + computer
    QString ip;
    QString version;
    QString os;
    QString uptime; // "h:mm"
    // Milliseconds between the own request and this answer; nothing for an answer to someone
    // else's request.
    std::optional<qint64> delayMs;
    bool away = false;
    int clientType = 0;
    int icon = 0;
};

// The users window's data: asking every copy for its details, answering such requests, and the
// rows of the answers with the window's sort order.
class UserInfo : public QObject {
    Q_OBJECT
public:
    enum Column {
        NickColumn,
        UserColumn,
        IPColumn,
        VersionColumn,
        OSColumn,
        PresentColumn,
        DelayColumn,
        ColumnCount
    };

    explicit UserInfo(MXSession& session);

    // Answers count only for this long after the own request, and only this many of them:
    // answers nobody asked for, or a flood of them under ever new nicks, are not kept.
    static constexpr qint64 AnswerWindowMs = 60000;
    static constexpr int MaxRows = 1000;

    // Clears the rows, notes the time and broadcasts "TInfoRequest".
    void imgUsersClick();
    const QList<InfoRow>& rows() const { return m_rows; }

    // A click on a column header: the same column again reverses the order. The rows are sorted
    // now; later answers are appended unsorted.
    void ListView1ColumnClick(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    // Running time as "h:mm".
    static QString RunningTime(int minutes);
    // Accepts "h:mm" and the longer "5 h, 7 min" form of other copies.
    static QString NormaliseRunningTime(const QString& text);
    // Negative, zero or positive as a sorts before, with or after b by column.
    static int ListView1Compare(const InfoRow& a, const InfoRow& b, int column);
    // Each dotted part as one byte, so that addresses compare numerically.
    static QByteArray IPSortKey(const QString& ip);

Q_SIGNALS:
    void cleared();
    void rowAdded(int index);
    void rowsSorted();

private:
    void answer(const Received& r);
    void receiveInfo(const Received& r);
    void AddInfoRow(InfoRow row);

    MXSession& m_session;
    QList<InfoRow> m_rows;
    QSet<QString> m_nicks; // the nicks of m_rows
    // When the own request went out; cleared when its answer window has passed.
    std::optional<qint64> m_requestTime;
    // Somebody else asked since: later answers may be his, their time says nothing.
    bool m_otherRequestHeard = false;
    int m_sortColumn = DelayColumn;
    bool m_sortAscending = true;
};

} // namespace mx
