#pragma once

#include "chat/ChatStyle.h"
#include "shell/Settings.h"

#include <QString>
#include <functional>
#include <optional>

namespace mx {

// What the core asks of the tray and the speaker when an event deserves attention.
struct Notification {
    TSoundEvent event = TSoundEvent::Public;
    bool markTray = false;  // switch the tray icon to its new-event form
    bool playSound = false; // play the event's sound
    QString soundFile;      // the sound to play (per-event or per-person)
    // soundFile is a per-person file: read from disk for this play, the event's buffer unused.
    bool soundFromDisk = false;
    // Set when the event's buffer must be read again (from this file) before anything plays.
    std::optional<QString> reloadFile;
    QString nick; // who caused it, when somebody did
};

// A yes/no question; the answer arrives later, never inside the call that asked.
struct Question {
    QString title = QStringLiteral("MurMurax");
    QString text;
};

// What the core needs from a front end (desktop window or terminal). Every call returns at once:
// no front end runs a nested event loop for the core.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Appends a line to a pane; false when the pane could not take it.
    virtual bool addChatLine(const ChatLine& line) = 0;
    // An error the user must see (a message box titled "MurMurax" on the desktop).
    virtual void showError(const QString& message) = 0;
    virtual void ask(const Question& question, std::function<void(bool yes)> answer) = 0;
    // Asks for a secret line (the server password). Nothing when cancelled; a front end that
    // cannot ask answers nothing at once.
    virtual void askPassword(const QString& prompt,
                             std::function<void(std::optional<QString> password)> answer) {
        answer(std::nullopt);
    }
    virtual void notify(const Notification& notification) = 0;
    // Whether the main window is showing; a hidden window makes events louder.
    virtual bool isMainWindowVisible() const = 0;
    // Another copy asked this one to come to the front.
    virtual void bringToFront() = 0;
    // The core has finished closing; the front end ends the program.
    virtual void quit() = 0;
    // A notice outside the program's windows (a desktop notification); a front end without
    // one ignores it.
    virtual void showDesktopNotice(const QString& title, const QString& text) {
        Q_UNUSED(title);
        Q_UNUSED(text);
    }
};

} // namespace mx
