#pragma once

#include <QObject>
#include <QRect>

class QPushButton;
class QToolButton;
class QWidget;

namespace mx {

class MXSession;
struct PrivateConversation;

// The key controls of a private window: a lock (closed while lines go sealed, open while they
// go classic) whose menu shows the partner's fingerprint and marks it verified, and a loud
// button over the pane while the partner's key has changed, to accept the new key.
class PrivKeyControls : public QObject {
    Q_OBJECT
public:
    PrivKeyControls(MXSession& session, int index, QWidget* window);

    void refresh(const PrivateConversation& conversation);
    // lockAt: the lock's place in the title bar; pane: the conversation pane's rectangle.
    void place(const QRect& lockAt, const QRect& pane);

    QToolButton& lock() { return *m_lock; }
    QPushButton& acceptButton() { return *m_accept; }

private:
    MXSession& m_session;
    int m_index;
    QToolButton* m_lock = nullptr;
    QPushButton* m_accept = nullptr;
};

} // namespace mx
