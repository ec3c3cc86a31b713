/*
 * Holds private lines written to a partner who is absent, sends them when that partner is back,
 * and marks them delivered when a receipt arrives. The constructor wires three inputs: the
 * PrivateMessages line hold (holdLine), its lineShown signal (sending receipts for lines this side
 * received), and the session's "TPrivDelivered" packets and Timer7 timeouts (receiveReceipt and
 * check). load must run once the history is open; until then m_store is null and holdLine, check
 * and receiveReceipt do nothing. A line moves from m_waiting to m_sent in deliverReturned and
 * leaves m_waiting by cancel or expiry, m_sent by a receipt or by age, each store write following
 * the list change.
 */
#include "PendingLines.h"

#include "History.h"
#include "chat/PublicLine.h"
#include "private/PrivateMessages.h"
#include "protocol/Packet.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"

namespace mx {
namespace {

// 86,400,000 ms, the unit for both the receipt wait and the "PendingDays" limit.
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
// A receipt that has not come within a day will not come.
constexpr qint64 ReceiptWaitMs = DayMs;

} // namespace

PendingLines::PendingLines(MXSession& session, History& history)
    : QObject(&session), m_session(session), m_history(history) {
    PrivateMessages& messages = session.privateMessages();
    // holdLine's true means the line is now a pending line owned here.
    messages.setLineHold([this](int index, const QString& line) { return holdLine(index, line); });
    connect(&messages, &PrivateMessages::lineShown, this,
            [this](const PrivateMessages::LineShown& shown) {
                // A writer reached through a relay cannot be answered by unicast, and relays
                // carry no receipts: his line stays without the mark.
                if (shown.received && shown.byUdp && !reachedThroughRelay(shown.writer))
                    sendReceipt(shown.writerAddress, shown.serial, shown.writer);
            });
    session.onPacket(QStringLiteral("TPrivDelivered"),
                     [this](const Received& r) { receiveReceipt(r); });
    // Each timeout runs both expiry and delivery; check returns at once while there is no store.
    connect(&session.Timer7(), &MxTimer::timeout, this, &PendingLines::check);
}

PendingLines::~PendingLines() = default;

void PendingLines::load() {
    if (!m_history.available())
        return;
    // Without history no store is made, and every other method stays inert.
    m_store = std::make_unique<PendingStore>(m_history.store().database());
    m_waiting = m_store->inState(PendingLine::Waiting);
    const qint64 now = m_session.clock().now().toMSecsSinceEpoch();
    // Only lines sent less than ReceiptWaitMs ago come back into m_sent; one sent 25 hours ago is
    // skipped and keeps the stored state Sent, so a late receipt finds nothing.
    for (const PendingLine& line : m_store->awaitingReceipt())
        if (now - line.sentMs < ReceiptWaitMs)
            m_sent.append(line);
    // Language string 848 reports how many lines still wait.
    if (!m_waiting.isEmpty())
        m_session.addSystemLine(
            m_session.language().LngToStr1(848, 0, QString::number(m_waiting.size())));
}

bool PendingLines::holdLine(int index, const QString& line) {
    PrivateMessages& messages = m_session.privateMessages();
    const PrivateConversation& conversation = messages.registry().at(index);
    // A present partner, or no store, lets the line go the ordinary way.
    if (!m_store || messages.partnerPresent(conversation.PeerNick))
        return false;
    PendingLine pending;
    pending.createdMs = m_session.clock().now().toMSecsSinceEpoch();
    pending.partner = conversation.PeerNick;
    pending.partnerAddress = conversation.PeerIP;
    if (m_keyOf)
        pending.partnerKey = m_keyOf(conversation.PeerNick, conversation.PeerIP);
    pending.text = line;
    pending.id = m_store->add(pending);
    // add gives 0 when the insert fails; the line is then not held.
    if (pending.id == 0)
        return false;

    // Computed before the append, so notice 836 appears only for the first waiting line to this
    // partner.
    const bool first =
        std::none_of(m_waiting.cbegin(), m_waiting.cend(),
                     [&](const PendingLine& l) { return l.partner == pending.partner; });
    m_waiting.append(pending);
    const Settings& settings = m_session.settings();
    const PublicLine::TimeStamp stamp{settings.ShowTimeInChatWindow(), settings.TimeFormat(),
                                      m_session.clock().now()};
    ChatLine shown =
        PublicLine::chatLine(conversation.key(), settings.Nick(), line, waitingColor(), stamp);
    shown.text.prepend(clockMark());
    // The prefix grows by the mark's two characters so the grey prefix still covers the nick and
    // the mark.
    shown.prefixLength += int(clockMark().size());
    if (first)
        m_session.AddLineToRichEdit(ChatLine::system(
            m_session.language().LngToStr1(836, 0, conversation.PeerNick), conversation.key()));
    m_session.AddLineToRichEdit(shown);
    Q_EMIT queued(pending);
    return true;
}

bool PendingLines::cancel(qint64 id) {
    // Only waiting lines can be cancelled; a line already sent is in m_sent and gives false.
    for (int i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting[i].id != id)
            continue;
        drop(i, PendingLine::Cancelled,
             m_session.language().LngToStr2(840, 0, m_waiting[i].partner, m_waiting[i].text));
        return true;
    }
    return false;
}

void PendingLines::check() {
    if (!m_store)
        return;
    expireOld();
    deliverReturned();
}

void PendingLines::expireOld() {
    const qint64 now = m_session.clock().now().toMSecsSinceEpoch();
    // With PendingDays 7 the limit is 604,800,000 ms after creation.
    const qint64 limit = qint64(m_session.settings().PendingDays()) * DayMs;
    // Walks backwards so the takeAt in drop never shifts an entry not yet visited.
    for (int i = int(m_waiting.size()) - 1; i >= 0; --i) {
        const PendingLine& line = m_waiting[i];
        if (now - line.createdMs < limit)
            continue;
        drop(i, PendingLine::Expired,
             m_session.language().LngToStr3(839, 0, line.partner,
                                            QString::number(m_session.settings().PendingDays()),
                                            line.text));
    }
    // Sent lines past a day leave only the list; the store keeps them as Sent.
    m_sent.removeIf([now](const PendingLine& line) { return now - line.sentMs >= ReceiptWaitMs; });
}

// Removes the waiting line, writes its new state, posts the notice in the partner's pane (or the
// public one) and emits the line with its new state.
void PendingLines::drop(int position, PendingLine::State state, const QString& text) {
    PendingLine line = m_waiting.takeAt(position);
    line.state = state;
    m_store->setState(line.id, state);
    m_session.AddLineToRichEdit(ChatLine::system(text, paneFor(line)));
    Q_EMIT dropped(line);
}

void PendingLines::deliverReturned() {
    PrivateMessages& messages = m_session.privateMessages();
    const UserListModel& users = m_session.users();
    const qint64 now = m_session.clock().now().toMSecsSinceEpoch();
    // i advances only when a line stays; after removeAt the same i already names the next line.
    for (int i = 0; i < m_waiting.size();) {
        // A copy, since the entry is removed before the line is used.
        PendingLine line = m_waiting[i];
        const int row = users.LVFindItem(line.partner);
        // The found row must carry exactly this nick, be in the room and not be a relay server;
        // otherwise the line keeps waiting.
        if (row < 0 || users.row(row).Nick != line.partner ||
            users.row(row).UserStatus == StatusNotInRoom ||
            IsRelayServer(users.row(row).ClientType)) {
            ++i;
            continue;
        }
        const QString address = users.row(row).IP;
        // Where keys are known on both sides they must be the same person's.
        const QString key = m_keyOf ? m_keyOf(line.partner, address) : QString();
        // A key mismatch blocks only when both keys are non-empty.
        if (!line.partnerKey.isEmpty() && !key.isEmpty() && key != line.partnerKey) {
            ++i;
            continue;
        }
        if (messages.keyChangeHolds(line.partner)) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        // The current address may differ from the stored one; markSent stores it so receipt
        // matching uses where the line really went.
        const int index = messages.registry().FindOrCreatePriv(line.partner, address);
        const QByteArray serial = messages.sendLineNow(index, line.text);
        line.state = PendingLine::Sent;
        line.sentMs = now;
        line.serial = QString::fromLatin1(serial);
        line.partnerAddress = address;
        m_store->markSent(line.id, now, line.serial, address);
        m_sent.append(line);
        Q_EMIT sent(line);
    }
}

bool PendingLines::reachedThroughRelay(const QString& nick) const {
    const UserListModel& users = m_session.users();
    const int row = users.LVFindItem(nick);
    // True only for a listed user whose client type is ClientViaServer; an unknown nick gives
    // false.
    return row >= 0 && users.row(row).ClientType == ClientViaServer;
}

void PendingLines::sendReceipt(const QString& to, const QByteArray& serial, const QString& writer) {
    // Sends the shown line's serial and the writer's nick back to the writer's address.
    m_session.sendTo(to, "TPrivDelivered", serial, Random2, Random3, m_session.wire(writer));
}

void PendingLines::receiveReceipt(const Received& r) {
    // A receipt whose payload names another nick is ignored.
    if (!m_store || !m_session.isOwnNick(m_session.args().Text(r.packet.Payload)))
        return;
    const QString nick = m_session.args().Nick(r);
    const QString serial = QString::fromLatin1(r.packet.Param1);
    for (int i = 0; i < m_sent.size(); ++i) {
        const PendingLine& line = m_sent[i];
        // Only the partner the line went to can say it arrived.
        if (line.serial != serial || line.partner != nick || line.partnerAddress != r.fromIP)
            continue;
        // The first match ends the search; its stored state becomes Delivered and notice 838 is
        // shown.
        PendingLine done = m_sent.takeAt(i);
        done.state = PendingLine::Delivered;
        m_store->setState(done.id, PendingLine::Delivered);
        m_session.AddLineToRichEdit(ChatLine::system(
            m_session.language().LngToStr2(838, 0, done.partner, done.text), paneFor(done)));
        Q_EMIT delivered(done);
        return;
    }
}

QString PendingLines::paneFor(const PendingLine& line) const {
    const PrivateRegistry& registry = m_session.privateMessages().registry();
    const int index = registry.find(line.partner, line.partnerAddress);
    // Without a conversation for that partner and address, notices go to the public pane.
    return index >= 0 ? registry.at(index).key() : ChatLine::publicPane();
}

} // namespace mx
