#pragma once

#include "PendingStore.h"
#include "chat/ChatStyle.h"

#include <QObject>
#include <functional>
#include <memory>

namespace mx {

class History;
class MXSession;
struct Received;

// Private lines to a partner who is not in the room: kept in the history database, shown
// greyed with a clock mark, sent when a user with the same nick (and the same key, where keys
// are known) is back, dropped with a line after "PendingDays". A copy of this program answers
// a private line with a "TPrivDelivered" receipt naming the line's serial; older copies drop
// that packet unread and get the waiting line as an ordinary private line.
class PendingLines : public QObject {
    Q_OBJECT
public:
    PendingLines(MXSession& session, History& history);
    ~PendingLines() override;

    // Reads the waiting lines back; after the history is open.
    void load();

    // The partner's public key at an address, empty when none is known. Until keys exist every
    // partner is known by nick alone.
    using PartnerKeySource = std::function<QString(const QString& nick, const QString& address)>;
    void setPartnerKeySource(PartnerKeySource source) { m_keyOf = std::move(source); }

    // Keeps the line when the conversation's partner is not in the room; true when kept.
    bool holdLine(int index, const QString& line);
    QList<PendingLine> waiting() const { return m_waiting; }
    // Cancels a waiting line; false when no waiting line has that id.
    bool cancel(qint64 id);
    // Sends what may go now and drops what waited too long (every second).
    void check();

    static constexpr ChatColor waitingColor() { return ChatColor{150, 150, 150}; }
    // The clock mark in front of a waiting line.
    static QString clockMark() { return QStringLiteral("\u23F2 "); }

Q_SIGNALS:
    void queued(const mx::PendingLine& line);
    void sent(const mx::PendingLine& line);
    void delivered(const mx::PendingLine& line);
    // Cancelled or expired (see its state).
    void dropped(const mx::PendingLine& line);

private:
    void deliverReturned();
    void expireOld();
    bool reachedThroughRelay(const QString& nick) const;
    void sendReceipt(const QString& to, const QByteArray& serial, const QString& writer);
    void receiveReceipt(const Received& r);
    // The conversation's pane for a line about partner, else the public pane.
    QString paneFor(const PendingLine& line) const;
    void drop(int position, PendingLine::State state, const QString& text);

    MXSession& m_session;
    History& m_history;
    std::unique_ptr<PendingStore> m_store;
    QList<PendingLine> m_waiting;
    // Sent lines a receipt may still mark delivered.
    QList<PendingLine> m_sent;
    PartnerKeySource m_keyOf;
};

} // namespace mx
