/*
 * Holds the private conversations of a run in a vector of owned entries, with a list of keys and a
 * hash from key to index kept aligned with it. Entries are only appended, so an index keeps
 * pointing at the same conversation while rename re-keys it in place and show or hide only change
 * its flags.
 */
#include "PrivateRegistry.h"

namespace mx {

PrivateRegistry::PrivateRegistry(QObject* parent) : QObject(parent) {}

PrivateRegistry::~PrivateRegistry() = default;

int PrivateRegistry::find(const QString& nick, const QString& ip) const {
    return findKey(nick + ip);
}

int PrivateRegistry::findKey(const QString& key) const {
    return m_indexByKey.value(key, -1);
}

int PrivateRegistry::FindOrCreatePriv(const QString& nick, const QString& ip) {
    const int existing = find(nick, ip);
    if (existing >= 0)
        return existing;
    auto conversation = std::make_unique<PrivateConversation>();
    conversation->PeerNick = nick;
    conversation->PeerIP = ip;
    conversation->caption = nick;
    // The new index is the count taken before push_back, and created is emitted only after all
    // three containers hold the entry, so a handler can already call at(index).
    const int index = count();
    m_keys.append(conversation->key());
    m_indexByKey.insert(conversation->key(), index);
    m_conversations.push_back(std::move(conversation));
    Q_EMIT created(index);
    return index;
}

int PrivateRegistry::nextVisible(int after, bool mainVisible) const {
    for (int i = after + 1; i < count(); ++i) {
        if (at(i).visible)
            return i;
    }
    if (mainVisible)
        return -1;
    // With three windows visible as yes, no, yes, after = 2 and the main window hidden, the first
    // loop finds nothing and this one returns 0.
    for (int i = 0; i <= after && i < count(); ++i) {
        if (at(i).visible)
            return i;
    }
    return -1;
}

bool PrivateRegistry::rename(int index, const QString& nick) {
    PrivateConversation& conversation = at(index);
    const QString oldKey = conversation.key();
    const QString newKey = nick + conversation.PeerIP;
    if (newKey == oldKey)
        return true;
    // Refuses rather than putting two conversations under one key; the old key stays in place.
    if (m_indexByKey.contains(newKey))
        return false;
    conversation.PeerNick = nick;
    conversation.caption = nick;
    m_indexByKey.remove(oldKey);
    m_indexByKey.insert(newKey, index);
    m_keys[index] = newKey;
    Q_EMIT renamed(index, oldKey);
    Q_EMIT changed(index);
    return true;
}

void PrivateRegistry::show(int index, bool foreground) {
    at(index).visible = true;
    at(index).shownOnce = true;
    Q_EMIT showRequested(index, foreground);
}

void PrivateRegistry::hide(int index) {
    at(index).visible = false;
}

} // namespace mx
