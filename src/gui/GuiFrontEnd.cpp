#include "GuiFrontEnd.h"

#include "TMXMainForm.h"
#include "UserIcons.h"
#include "room/UserStatus.h"

#include <QApplication>
#include <QMessageBox>
#include <QSoundEffect>
#include <QSystemTrayIcon>
#include <QUrl>

namespace mx {

GuiFrontEnd::GuiFrontEnd(QObject* parent) : QObject(parent) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QIcon(UserIcon(0, 16)), this);
        m_tray->setToolTip(QStringLiteral("MurMurax"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this] { bringToFront(); });
        m_tray->show();
    }
}

GuiFrontEnd::~GuiFrontEnd() = default;

bool GuiFrontEnd::addChatLine(const ChatLine& line) {
    return m_form && m_form->addChatLine(line);
}

void GuiFrontEnd::showError(const QString& message) {
    // open() instead of exec(): the event loop, and with it the network, keeps running.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("MurMurax"), message,
                                QMessageBox::Ok, m_form);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void GuiFrontEnd::ask(const Question& question, std::function<void(bool yes)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, question.title, question.text,
                                QMessageBox::Yes | QMessageBox::No, m_form);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

void GuiFrontEnd::notify(const Notification& notification) {
    if (notification.markTray && m_tray && !m_trayMarked) {
        m_trayMarked = true;
        m_tray->setIcon(QIcon(UserIcon(StatusNotInRoom, 16)));
    }
    if (notification.playSound && !notification.soundFile.isEmpty()) {
        if (!m_sound)
            m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl::fromLocalFile(notification.soundFile));
        m_sound->play();
    }
}

void GuiFrontEnd::clearTrayMark() {
    if (m_tray && m_trayMarked)
        m_tray->setIcon(QIcon(UserIcon(0, 16)));
    m_trayMarked = false;
}

bool GuiFrontEnd::isMainWindowVisible() const {
    return m_form && m_form->isVisible() && !m_form->isMinimized();
}

void GuiFrontEnd::bringToFront() {
    if (!m_form)
        return;
    m_form->showNormal();
    m_form->raise();
    m_form->activateWindow();
    clearTrayMark();
}

void GuiFrontEnd::quit() {
    QApplication::exit(0);
}

} // namespace mx
