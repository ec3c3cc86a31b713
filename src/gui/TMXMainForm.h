#pragma once

#include "chat/ChatStyle.h"

#include <QHash>
#include <QMainWindow>

class QLineEdit;
class QTableView;

namespace mx {

class ChatPane;
class GuiFrontEnd;
class MXSession;
class TPriv;
class UserIconProxy;

// The main window: the public chat pane, the user list and the public input line.
class TMXMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMXMainForm(MXSession& session, GuiFrontEnd& frontEnd, QWidget* parent = nullptr);

    bool addChatLine(const ChatLine& line);
    ChatPane& publicPane() { return *m_chat; }
    QLineEdit& inputLine() { return *m_input; }
    QTableView& userList() { return *m_users; }
    // The private window of a conversation key; nullptr when none was created.
    TPriv* privateWindow(const QString& key) const { return m_privs.value(key); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool handleInputKey(QKeyEvent* key);
    void showAllColumns(bool all);
    void watchPrivate();
    void openPrivate(const QModelIndex& index);

    MXSession& m_session;
    GuiFrontEnd& m_frontEnd;
    ChatPane* m_chat = nullptr;
    QTableView* m_users = nullptr;
    UserIconProxy* m_userIcons = nullptr;
    QLineEdit* m_input = nullptr;
    bool m_settingText = false;
    QHash<QString, TPriv*> m_privs;
};

} // namespace mx
