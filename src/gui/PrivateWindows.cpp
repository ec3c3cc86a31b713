/*
 * Creates private conversation windows on demand and routes lines to them. Windows, and lines held
 * for windows not yet made, are both keyed by conversation key, which the renamed signal keeps
 * current. The changed signal refreshes an existing window, and showRequested creates and shows
 * one. windowAt is the one place windows are made, and it replays held lines into the new window.
 */
#include "PrivateWindows.h"

#include "ChatPane.h"
#include "FindDialog.h"
#include "ScreenFit.h"
#include "TMXMainForm.h"
#include "TPriv.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"

#include <QLineEdit>

namespace mx {

PrivateWindows::PrivateWindows(MXSession& session, TMXMainForm& main)
    : QObject(&main), m_session(session), m_main(main) {
    PrivateRegistry& registry = session.privateMessages().registry();
    // Only conversations that already have a window are refreshed; the rest get their state when
    // first shown.
    connect(&registry, &PrivateRegistry::changed, this, [this, &registry](int index) {
        if (TPriv* w = window(registry.at(index).key()))
            w->refresh();
    });
    connect(&registry, &PrivateRegistry::showRequested, this, &PrivateWindows::show);
    // A nick change renames the conversation: its lines arrive under the new key.
    connect(&registry, &PrivateRegistry::renamed, this,
            [this, &registry](int index, const QString& oldKey) {
                const QString key = registry.at(index).key();
                // Both maps move to the new key, so later lines and lookups under it find the
                // window and held lines.
                if (TPriv* w = m_windows.take(oldKey))
                    m_windows.insert(key, w);
                if (m_pending.contains(oldKey))
                    m_pending.insert(key, m_pending.take(oldKey));
            });
}

TPriv* PrivateWindows::windowAt(int index) {
    const PrivateConversation& conversation = m_session.privateMessages().registry().at(index);
    const QString key = conversation.key();
    // An existing window is reused, so each key has at most one window.
    if (TPriv* existing = m_windows.value(key))
        return existing;
    // Owned by the main window and kept for the whole run, like the conversation.
    auto* w = new TPriv(m_session, index, &m_main);
    w->applySkin(m_main.skin(), m_session.settings().PrivSize());
    // Beside the main window, each further one a little lower, so none hides another; always on
    // the screen.
    const int step = 24 * int(m_windows.size() % 8);
    const QRect mainFrame = m_main.frameGeometry();
    w->move(mainFrame.right() + 8 + step, mainFrame.top() + step);
    keepOnScreen(w);
    connect(w, &TPriv::findRequested, this,
            [this, w](bool again) { m_main.findDialog().openOrFindAgain(&w->pane(), again); });
    connect(w, &TPriv::nextWindowRequested, this, [this, index] { activateNext(index); });
    m_windows.insert(key, w);
    // Emitted before the held lines are replayed, so a listener such as the font setter acts
    // first.
    Q_EMIT windowCreated(w);
    // take removes the held lines, so they are replayed only once.
    for (const ChatLine& line : m_pending.take(key))
        w->appendLine(line);
    return w;
}

bool PrivateWindows::addLine(const ChatLine& line) {
    if (TPriv* w = m_windows.value(line.pane)) {
        w->appendLine(line);
        return true;
    }
    // A pane that is no conversation key is refused, and the caller must handle the line.
    if (m_session.privateMessages().registry().findKey(line.pane) < 0)
        return false;
    QList<ChatLine>& pending = m_pending[line.pane];
    pending.append(line);
    // Only the newest PendingLineLimit lines are kept: the 1001st line pushes out the oldest.
    if (pending.size() > PendingLineLimit)
        pending.removeFirst();
    return true;
}

void PrivateWindows::show(int index, bool foreground) {
    TPriv* w = windowAt(index);
    w->refresh();
    w->show();
    keepOnScreen(w);
    if (foreground) {
        w->raise();
        w->activateWindow();
    }
}

void PrivateWindows::ChangePrivSkin(const SkinPictures& skin, int size) {
    for (TPriv* w : std::as_const(m_windows)) {
        w->applySkin(skin, size);
        if (w->isVisible())
            keepOnScreen(w);
    }
}

void PrivateWindows::activateNext(int index) {
    const PrivateRegistry& registry = m_session.privateMessages().registry();
    // A minimized main window counts as hidden here.
    const bool mainVisible = m_main.isVisible() && !m_main.isMinimized();
    const int next = registry.nextVisible(index, mainVisible);
    // With no next window, focus goes to the main window if it is visible; otherwise nothing
    // changes.
    if (next < 0) {
        if (!mainVisible)
            return;
        m_main.raise();
        m_main.activateWindow();
        if (m_main.inputLine().isEnabled())
            m_main.inputLine().setFocus();
        return;
    }
    // This may create the window for a conversation that has none yet.
    TPriv* w = windowAt(next);
    w->raise();
    w->activateWindow();
    w->input().setFocus();
}

} // namespace mx
