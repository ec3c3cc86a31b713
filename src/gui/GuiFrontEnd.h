#pragma once

#include "shell/FrontEnd.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>
#include <optional>

class QAction;
class QMenu;

namespace mx {

class MXSession;
class SoundPlayer;
class TMXMainForm;

// The desktop program's face for the core: panes, message boxes that never block, the tray icon
// and the event sounds.
class GuiFrontEnd : public QObject, public FrontEnd {
    Q_OBJECT
public:
    explicit GuiFrontEnd(QObject* parent = nullptr);
    ~GuiFrontEnd() override;

    void setMainForm(TMXMainForm* form) { m_form = form; }
    // The end of start-up: the tray icon with its menu (when the desktop has a tray, or when
    // withTray forces one), hiding on minimize, and Ctrl+Tab on the main window.
    void attach(MXSession& session);
    void attach(MXSession& session, bool withTray);

    bool addChatLine(const ChatLine& line) override;
    void showError(const QString& message) override;
    void ask(const Question& question, std::function<void(bool yes)> answer) override;
    void askPassword(const QString& prompt,
                     std::function<void(std::optional<QString> password)> answer) override;
    void notify(const Notification& notification) override;
    void showDesktopNotice(const QString& title, const QString& text) override;
    bool isMainWindowVisible() const override;
    // A second copy asked for this one: the same as clicking the tray icon.
    void bringToFront() override;
    void quit() override;

    QSystemTrayIcon* tray() const { return m_tray; }
    QMenu* trayMenu() const { return m_trayMenu; }
    SoundPlayer& sounds() { return *m_sounds; }
    // 0 the normal tray picture, 1 the event picture; kept even without a tray.
    int trayIconIndex() const { return m_trayIconIndex; }
    void ChangeTrayIcon(int index);
    // Puts the tray icon back to its plain form (the user looked at the window).
    void clearTrayMark() { ChangeTrayIcon(0); }
    // The tray's away item waits while the away reason dialog is open.
    void setAwayItemEnabled(bool enabled);

public Q_SLOTS:
    // Hides a visible, active main window; otherwise shows it, brings it to the front, restores
    // it from minimized, resets the tray icon and focuses the input line.
    void ToggleMainWindow();
    // The tray's "Show window": shows the main window where it was hidden, in front, with the
    // input line focused.
    void showMainWindow();
    // The minimize button: into the tray, or an ordinary minimize when there is no tray.
    void hideMainWindow();
    // The close button: the quit question unless switched off, then the program's shut-down.
    void closeButton();
    // Ctrl+Tab: activates the first visible private window; false when none is visible.
    bool activateFirstPrivateWindow();

Q_SIGNALS:
    // Tray menu items whose windows belong to the main window.
    void awayToggleRequested();
    void usersRequested();
    void historyRequested();
    void optionsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTray();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);

    QPointer<TMXMainForm> m_form;
    MXSession* m_session = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_awayAction = nullptr;
    bool m_awayItemEnabled = true;
    SoundPlayer* m_sounds = nullptr;
    int m_trayIconIndex = 0;
    std::optional<QPoint> m_hiddenAt; // where the main window was when it was last hidden
};

} // namespace mx
