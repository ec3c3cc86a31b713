#pragma once

#include "SkinPictures.h"
#include "chat/ChatStyle.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QLabel;
class QLineEdit;
class QTableView;

namespace mx {

class ChatPane;
class FindDialog;
class GuiFrontEnd;
class HistoryGui;
class PrivateWindows;
class TAbout;
class MXSession;
class SkinButton;
class SkinImage;
class StatusDialogs;
class TPriv;
class TfrmOptions;
class TSkin;
class TransferGui;
class UserIconProxy;

// The main window: the public chat pane, the user list and the public input line on a borderless
// window drawn from the skin.
class TMXMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMXMainForm(MXSession& session, GuiFrontEnd& frontEnd, QWidget* parent = nullptr);

    bool addChatLine(const ChatLine& line);
    ChatPane& publicPane() { return *m_chat; }
    QLineEdit& inputLine() { return *m_input; }
    QTableView& userList() { return *m_users; }
    // The private window of a conversation key; nullptr while it has none.
    TPriv* privateWindow(const QString& key) const;
    // The private window of the conversation at index, created when missing.
    TPriv* privateWindowAt(int index);
    PrivateWindows& privates() { return *m_privates; }
    // The program's one find dialog, shared by the public and the private panes.
    FindDialog& findDialog();
    TransferGui& transfers() { return *m_transfers; }
    // Ctrl+H, the tray's and the user list's history items.
    HistoryGui& history() { return *m_history; }

    // Start-up: picks the stored skin or "default" and loads it. Appends "0" to startupErrors
    // when there is no skin at all (the window keeps its plain look), "1" when a picture failed.
    void loadStartSkin(QString& startupErrors);
    // Loads the skin named skinName() from the skins folder; true when every picture loaded.
    bool LoadSkin();
    void SizePublic(int size);
    // Lays out every private window at size percent (the options' live preview).
    void SizePriv(int size);
    // Loads the named skin and lays everything out again; false when a picture failed.
    bool ChangeSkin(const QString& name);
    QList<TPriv*> privateWindows() const;
    // Opens the options dialog, or brings the open one to the front.
    void imgOptionsClick();
    TfrmOptions* optionsDialog() const;
    void RefreshPublic();
    // Re-skins every private window.
    void ChangePrivSkin();
    // Opens the skin chooser (the change-skin button).
    void imgChangeSkinClick();
    // The open skin chooser; nullptr when closed.
    TSkin* skinChooser() const;

    const SkinPictures& skin() const { return m_skin; }
    // The skin in use; a fallback to "default" is not stored.
    const QString& skinName() const { return m_skinName; }
    void setSkinName(const QString& name) { m_skinName = name; }
    QString skinsDir() const;
    SkinButton& skinButton(MainSkinButton button) { return *m_buttons[button]; }
    SkinButton& closeButton() { return *m_close; }
    QLabel& topicLabel() { return *m_topic; }
    SkinImage& titleBar() { return *m_titleBar; }

    // The away button and the tray's Away item.
    void toggleAway();
    // Hints and menu words from the language file.
    void applyLanguage();

    // A main button's action, as clicking it; a disabled button does nothing.
    void clickButton(MainSkinButton button);
    // Ctrl+F (again false) and F3 (again true) for the public pane.
    void openFind(bool again);
    void requestQuit();
    void hideToTray();
    void clearInputLine();
    // The about box; nullptr while closed.
    TAbout* aboutBox() const;
    // The away reason, statistics, ignore-list and users windows.
    StatusDialogs& statusDialogs() { return *m_statusDialogs; }
    // The skin's user icons (the users window shows them too).
    QList<QPixmap> userIcons() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool handleInputKey(QKeyEvent* key);
    void showAllColumns(bool all);
    void openPrivate(const QModelIndex& index);
    // The nick of a row of the user list as shown (sorted).
    QString nickAt(int row) const;
    void createSkinControls(QWidget* canvas);
    void buttonClicked(MainSkinButton button);
    void showActivation(bool active);
    QImage titleBarPicture(const QImage& picture) const;
    void applyColourKey();
    void showTopic();
    void showUserMenu(const QPoint& at);

    MXSession& m_session;
    GuiFrontEnd& m_frontEnd;
    ChatPane* m_chat = nullptr;
    QTableView* m_users = nullptr;
    UserIconProxy* m_userIcons = nullptr;
    QLineEdit* m_input = nullptr;
    bool m_settingText = false;
    PrivateWindows* m_privates = nullptr;
    FindDialog* m_find = nullptr;
    QPointer<TAbout> m_about;
    TransferGui* m_transfers = nullptr;
    HistoryGui* m_history = nullptr;

    SkinPictures m_skin;
    QString m_skinName;
    bool m_skinLoaded = false;
    SkinImage* m_titleBar = nullptr;
    SkinImage* m_background = nullptr; // Image1
    QLabel* m_topic = nullptr;
    SkinButton* m_close = nullptr;
    std::array<SkinButton*, MainSkinButtonCount> m_buttons{};
    bool m_alwaysOnTop = false;
    QPointer<TSkin> m_chooser;
    QPointer<TfrmOptions> m_options;
    StatusDialogs* m_statusDialogs = nullptr;
};

} // namespace mx
