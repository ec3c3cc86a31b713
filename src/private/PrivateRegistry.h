#pragma once

#include "PrivateConversation.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

namespace mx {

// The private windows of a run: one per nick + address, created once and only ever hidden, so a
// conversation's history lasts as long as the program. Entries are never removed; an index stays
// valid for the whole run.
class PrivateRegistry : public QObject {
    Q_OBJECT
public:
    explicit PrivateRegistry(QObject* parent = nullptr);
    ~PrivateRegistry() override;

    // The index of the conversation with nick at ip, created when missing.
    int FindOrCreatePriv(const QString& nick, const QString& ip);
    // The index of an existing conversation; -1 when none.
    int find(const QString& nick, const QString& ip) const;
    int findKey(const QString& key) const;

    int count() const { return int(m_conversations.size()); }
    // index must be within 0..count()-1.
    PrivateConversation& at(int index) { return *m_conversations.at(size_t(index)); }
    const PrivateConversation& at(int index) const { return *m_conversations.at(size_t(index)); }

    // The keys in creation order (the diagnostic list "lstPriv").
    const QStringList& lstPriv() const { return m_keys; }

    // Shows the window; foreground also activates it.
    void show(int index, bool foreground = false);
    // The user closed the window: it is only hidden.
    void hide(int index);
    // Ctrl+Tab from the window at index `after` (-1: from the main window): the next visible
    // window in creation order. Past the last one the main window comes next (-1) when it is
    // visible; when it is hidden the search goes round from the first window.
    int nextVisible(int after, bool mainVisible) const;
    // The partner changed his nick: the conversation keeps its place, history and address and
    // takes the new nick as partner, caption and key. False when another conversation already
    // has that key.
    bool rename(int index, const QString& nick);
    // Tells the front ends that icon, caption or direct-path indicator changed.
    void notifyChanged(int index) { Q_EMIT changed(index); }

Q_SIGNALS:
    // A new window: the front end creates its widget before any line reaches the pane.
    void created(int index);
    void showRequested(int index, bool foreground);
    void changed(int index);
    // The conversation's key (and with it the pane of its lines) changed from oldKey.
    void renamed(int index, const QString& oldKey);

private:
    std::vector<std::unique_ptr<PrivateConversation>> m_conversations;
    QStringList m_keys;
    QHash<QString, int> m_indexByKey;
};

} // namespace mx
