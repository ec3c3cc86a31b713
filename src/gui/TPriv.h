#pragma once

#include "chat/ChatStyle.h"

#include <QWidget>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace mx {

class ChatPane;
class MXSession;
class PrivKeyControls;
class SkinButton;
class SkinImage;
class SkinPictures;

// The window of one private conversation: its pane, an input line, the partner's state icon and
// the direct-path indicator. Closing only hides it; the core keeps the conversation.
class TPriv : public QWidget {
    Q_OBJECT
public:
    TPriv(MXSession& session, int index, QWidget* parent = nullptr);

    int index() const { return m_index; }
    void appendLine(const ChatLine& line);
    // Caption, partner icon and indicator from the core's state.
    void refresh();
    ChatPane& pane() { return *m_pane; }
    QLineEdit& input() { return *m_input; }

    // RefreshPriv, then SizePriv at size percent. The pictures stay the main window's.
    void applySkin(const SkinPictures& skin, int size);
    void RefreshPriv();
    void SizePriv(int size);
    SkinButton& closeButton() { return *m_close; }
    QLabel& captionLabel() { return *m_caption; }
    SkinImage& titleBar() { return *m_titleBar; }
    SkinImage& directPathDot() { return *m_p2pStatus; }
    PrivKeyControls& keyControls() { return *m_keys; }

Q_SIGNALS:
    // Ctrl+F (again false) or F3 (again true) in this window.
    void findRequested(bool again);
    // Ctrl+Tab.
    void nextWindowRequested();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MXSession& m_session;
    int m_index;
    ChatPane* m_pane = nullptr;
    QLineEdit* m_input = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_caption = nullptr;
    SkinImage* m_p2pStatus = nullptr;
    SkinImage* m_titleBar = nullptr;
    SkinImage* m_background = nullptr;
    SkinButton* m_close = nullptr;
    SkinButton* m_freeze = nullptr;
    SkinButton* m_clear = nullptr;
    PrivKeyControls* m_keys = nullptr;
    const SkinPictures* m_skin = nullptr;
    int m_size = 100;
    bool m_activated = false;
    void showActivation(bool active);
    QImage titleBarPicture(const QImage& picture) const;
    void fitCaption();
    bool inputKey(const QKeyEvent* key);
    bool paneKey(const QKeyEvent* key);
    bool windowKey(const QKeyEvent* key);
};

} // namespace mx
