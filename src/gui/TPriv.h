#pragma once

#include "chat/ChatStyle.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace mx {

class ChatPane;
class MXSession;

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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MXSession& m_session;
    int m_index;
    ChatPane* m_pane = nullptr;
    QLineEdit* m_input = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_p2pStatus = nullptr;
};

} // namespace mx
