#pragma once

#include "chat/ChatStyle.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace mx {

class MXSession;
class SkinPictures;
class TMXMainForm;
class TPriv;

// The widgets of the private conversations. A conversation gets its window only when it is first
// shown (or a caller needs it); until then its lines wait here, so conversations the user never
// looks at cost no widgets. Windows are kept for the whole run and only hidden.
class PrivateWindows : public QObject {
    Q_OBJECT
public:
    // Lines kept for a conversation that has no window yet; older ones give way.
    static constexpr int PendingLineLimit = 1000;

    PrivateWindows(MXSession& session, TMXMainForm& main);

    // The window of a conversation key; nullptr while it has none.
    TPriv* window(const QString& key) const { return m_windows.value(key); }
    // The window of the conversation at index, created when missing.
    TPriv* windowAt(int index);
    int windowCount() const { return int(m_windows.size()); }
    QList<TPriv*> windows() const { return m_windows.values(); }
    // A line for a private pane: shown, or kept until the window exists. False for no such pane.
    bool addLine(const ChatLine& line);

    // The skin and size reach every window.
    void ChangePrivSkin(const SkinPictures& skin, int size);
    // Ctrl+Tab in the window of conversation index: the next visible window, the main window
    // past the last one, or round again while the main window is hidden.
    void activateNext(int index);

Q_SIGNALS:
    // A conversation got its window (the fonts are applied to it).
    void windowCreated(mx::TPriv* window);

private:
    void show(int index, bool foreground);

    MXSession& m_session;
    TMXMainForm& m_main;
    QHash<QString, TPriv*> m_windows;
    QHash<QString, QList<ChatLine>> m_pending;
};

} // namespace mx
