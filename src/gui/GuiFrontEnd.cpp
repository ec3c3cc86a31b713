#include "GuiFrontEnd.h"

#include "OwnedBoxes.h"
#include "SoundPlayer.h"
#include "TMXMainForm.h"
#include "TPriv.h"
#include "TrayImages.h"
#include "common/ProductName.h"
#include "private/PrivateMessages.h"
#include "shell/MXSession.h"
#include "status/Away.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <memory>

namespace mx {

GuiFrontEnd::GuiFrontEnd(QObject* parent) : QObject(parent), m_sounds(new SoundPlayer(this)) {}

GuiFrontEnd::~GuiFrontEnd() {
    delete m_trayMenu;
}

void GuiFrontEnd::attach(MXSession& session) {
    attach(session, QSystemTrayIcon::isSystemTrayAvailable());
}

void GuiFrontEnd::attach(MXSession& session, bool withTray) {
    m_session = &session;
    if (withTray && !m_tray)
        createTray();
    if (!m_form)
        return;
    m_form->installEventFilter(this);
    auto* nextPrivate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), m_form);
    nextPrivate->setContext(Qt::WindowShortcut);
    connect(nextPrivate, &QShortcut::activated, this, &GuiFrontEnd::activateFirstPrivateWindow);
    // The tray entry goes with the main window.
    connect(m_form, &QObject::destroyed, this, [this] {
        if (m_tray)
            m_tray->hide();
    });
}

void GuiFrontEnd::setAwayItemEnabled(bool enabled) {
    m_awayItemEnabled = enabled;
    if (m_awayAction)
        m_awayAction->setEnabled(enabled);
}

void GuiFrontEnd::createTray() {
    const LanguageTable& lng = m_session->language();
    m_trayMenu = new QMenu;
    m_trayMenu->addAction(lng.LngToStr0(741, 0), this, &GuiFrontEnd::showMainWindow);
    m_trayMenu->addSeparator();
    m_awayAction = m_trayMenu->addAction(lng.LngToStr0(13, 0));
    m_awayAction->setCheckable(true);
    m_awayAction->setChecked(m_session->IsAway);
    m_awayAction->setEnabled(m_awayItemEnabled);
    // The check mark follows the state; the click only asks the main window to toggle it.
    connect(m_awayAction, &QAction::triggered, this, [this] {
        m_awayAction->setChecked(m_session->IsAway);
        Q_EMIT awayToggleRequested();
    });
    connect(&m_session->away(), &Away::awayChanged, m_awayAction, &QAction::setChecked);
    m_trayMenu->addAction(lng.LngToStr0(21, 0), this, &GuiFrontEnd::usersRequested);
    m_trayMenu->addAction(lng.LngToStr0(820, 0), this, &GuiFrontEnd::historyRequested);
    m_trayMenu->addAction(lng.LngToStr0(18, 0), this, &GuiFrontEnd::optionsRequested);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(lng.LngToStr0(61, 0), this, &GuiFrontEnd::closeButton);

    m_tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(TrayIconImage(m_trayIconIndex))), this);
    m_tray->setToolTip(ProductName());
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &GuiFrontEnd::trayActivated);
    m_tray->show();
}

void GuiFrontEnd::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    // A click and a double click both toggle; the context menu opens by itself.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        ToggleMainWindow();
}

bool GuiFrontEnd::addChatLine(const ChatLine& line) {
    return m_form && m_form->addChatLine(line);
}

void GuiFrontEnd::showError(const QString& message) {
    // Over the window that asked; open() instead of exec(): the event loop, and with it the
    // network, keeps running.
    ownedBox(QMessageBox::Warning, ProductName(), message, QMessageBox::Ok, boxOwner(m_form),
             m_session ? &m_session->language() : nullptr)
        ->open();
}

void GuiFrontEnd::ask(const Question& question, std::function<void(bool yes)> answer) {
    QWidget* owner = boxOwner(m_form);
    QMessageBox* box = ownedBox(QMessageBox::Question, question.title, question.text,
                                QMessageBox::Yes | QMessageBox::No, owner,
                                m_session ? &m_session->language() : nullptr);
    connect(box, &QMessageBox::finished, this,
            [box, owner = QPointer<QWidget>(owner), answer = std::move(answer)](int) {
                // The window that asked gets the keyboard back (and not the main window).
                if (owner && owner->isVisible())
                    owner->activateWindow();
                answer(box->clickedButton() == box->button(QMessageBox::Yes));
            });
    box->open();
}

void GuiFrontEnd::askPassword(const QString& prompt,
                              std::function<void(std::optional<QString> password)> answer) {
    // Above the window that asked (the options dialog stays on top of the main window); at
    // start-up above the main window.
    QWidget* parent = boxOwner(m_form);
    auto* dialog = new QInputDialog(parent);
    stayAboveOwner(*dialog, parent);
    dialog->setWindowTitle(ProductName());
    dialog->setLabelText(prompt);
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_session)
        speakLanguage(*dialog, m_session->language());
    // Answered exactly once: a dialog that goes away with the window it sat on counts as
    // cancelled, so the caller never waits for ever.
    auto pending = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(answer));
    const auto reply = [pending](std::optional<QString> password) {
        if (auto once = std::exchange(*pending, nullptr))
            once(std::move(password));
    };
    connect(dialog, &QInputDialog::finished, this, [dialog, reply](int result) {
        reply(result == QDialog::Accepted ? std::optional(dialog->textValue()) : std::nullopt);
    });
    connect(dialog, &QObject::destroyed, this, [reply] { reply(std::nullopt); });
    // Asked during start-up, before the main window shows: it opens once the window is there.
    if (parent == m_form && !m_form->isVisible())
        QTimer::singleShot(0, dialog, [dialog] { dialog->open(); });
    else
        dialog->open();
}

void GuiFrontEnd::notify(const Notification& notification) {
    if (notification.markTray)
        ChangeTrayIcon(1);
    m_sounds->play(notification);
}

void GuiFrontEnd::showDesktopNotice(const QString& title, const QString& text) {
    // Through the desktop's notification service where the session bus offers one, else a
    // balloon at the tray icon.
    if (m_tray)
        m_tray->showMessage(title, text, QSystemTrayIcon::Information);
}

void GuiFrontEnd::ChangeTrayIcon(int index) {
    if (index == m_trayIconIndex)
        return;
    m_trayIconIndex = index;
    if (m_tray)
        m_tray->setIcon(QIcon(QPixmap::fromImage(TrayIconImage(index))));
}

bool GuiFrontEnd::isMainWindowVisible() const {
    return m_form && m_form->isVisible() && !m_form->isMinimized();
}

void GuiFrontEnd::ToggleMainWindow() {
    if (!m_form)
        return;
    if (isMainWindowVisible() && m_form->isActiveWindow()) {
        hideMainWindow();
        return;
    }
    showMainWindow();
}

void GuiFrontEnd::showMainWindow() {
    if (!m_form)
        return;
    // Back where it was hidden: a window manager may place a window shown again elsewhere.
    const bool wasHidden = !m_form->isVisible();
    if (m_form->isMinimized())
        m_form->showNormal();
    else
        m_form->show();
    if (wasHidden && m_hiddenAt)
        m_form->move(*m_hiddenAt);
    m_form->raise();
    m_form->activateWindow();
    ChangeTrayIcon(0);
    if (m_form->inputLine().isEnabled())
        m_form->inputLine().setFocus();
}

void GuiFrontEnd::hideMainWindow() {
    if (!m_form)
        return;
    // Hiding is only safe while the tray can bring the window back.
    m_hiddenAt = m_form->pos();
    if (m_tray)
        m_form->hide();
    else
        m_form->showMinimized();
}

void GuiFrontEnd::closeButton() {
    if (m_session)
        m_session->requestQuit(m_form ? std::optional<QPoint>(m_form->pos()) : std::nullopt);
}

bool GuiFrontEnd::activateFirstPrivateWindow() {
    if (!m_form || !m_session)
        return false;
    const int index = m_session->privateMessages().registry().nextVisible(-1, true);
    if (index < 0)
        return false;
    TPriv* window = m_form->privateWindowAt(index);
    window->raise();
    window->activateWindow();
    window->input().setFocus();
    return true;
}

bool GuiFrontEnd::eventFilter(QObject* watched, QEvent* event) {
    // Minimized by the taskbar or the system: into the tray, so no taskbar button remains.
    // Only a window state change needs the form; during the form's own destruction events still
    // arrive here and m_form must not be touched then.
    if (event->type() == QEvent::WindowStateChange && m_tray && m_form &&
        watched == static_cast<QObject*>(m_form.get()) && m_form->isMinimized()) {
        QTimer::singleShot(0, m_form, [this, form = m_form] {
            if (form && form->isMinimized()) {
                m_hiddenAt = form->pos();
                form->hide();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void GuiFrontEnd::bringToFront() {
    ToggleMainWindow();
}

void GuiFrontEnd::quit() {
    QApplication::exit(0);
}

} // namespace mx
