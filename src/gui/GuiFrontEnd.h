#pragma once

#include "shell/FrontEnd.h"

#include <QObject>
#include <QPointer>

class QSoundEffect;
class QSystemTrayIcon;

namespace mx {

class TMXMainForm;

// The desktop program's face for the core: panes, message boxes that never block, tray and
// sounds.
class GuiFrontEnd : public QObject, public FrontEnd {
    Q_OBJECT
public:
    explicit GuiFrontEnd(QObject* parent = nullptr);
    ~GuiFrontEnd() override;

    void setMainForm(TMXMainForm* form) { m_form = form; }

    bool addChatLine(const ChatLine& line) override;
    void showError(const QString& message) override;
    void ask(const Question& question, std::function<void(bool yes)> answer) override;
    void notify(const Notification& notification) override;
    bool isMainWindowVisible() const override;
    void bringToFront() override;
    void quit() override;

    QSystemTrayIcon* tray() const { return m_tray; }
    // Puts the tray icon back to its plain form (the user looked at the window).
    void clearTrayMark();

private:
    QPointer<TMXMainForm> m_form;
    QSystemTrayIcon* m_tray = nullptr;
    QSoundEffect* m_sound = nullptr;
    bool m_trayMarked = false;
};

} // namespace mx
