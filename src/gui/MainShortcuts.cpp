/*
 * Turns key presses on the main window's watched controls into the form's actions. eventFilter
 * sees every event of each watched control and hands key presses to ShortCutProcedure. When that
 * reports a shortcut, the event is swallowed, so the control never gets the key; all other events
 * go on to the default filter.
 */
#include "MainShortcuts.h"

#include "HistoryGui.h"
#include "TMXMainForm.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace mx {

// Parented to the form, so the filter is deleted with it and m_form never outlives it.
MainShortcuts::MainShortcuts(TMXMainForm& form) : QObject(&form), m_form(form) {}

bool MainShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && ShortCutProcedure(static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool MainShortcuts::ShortCutProcedure(const QKeyEvent* key) {
    // Only plain Ctrl matches here. Other modifier combinations fall through to the switch, which
    // looks at the key alone, so Shift+F3 still counts as F3.
    if (key->modifiers() == Qt::ControlModifier) {
        if (key->key() == Qt::Key_F) {
            m_form.openFind(false);
            return true;
        }
        if (key->key() == Qt::Key_H) {
            m_form.history().open();
            return true;
        }
        if (key->key() == Qt::Key_O) {
            m_form.clickButton(btnAlwaysOnTop);
            return true;
        }
    }
    switch (key->key()) {
    case Qt::Key_F2:
        m_form.clickButton(btnOptions);
        return true;
    case Qt::Key_F3:
        m_form.openFind(true);
        return true;
    case Qt::Key_F4:
        m_form.clickButton(btnFreezeScrolling);
        return true;
    case Qt::Key_F5:
        m_form.clickButton(btnChangeSkin);
        return true;
    case Qt::Key_F6:
        m_form.clickButton(btnAway);
        return true;
    case Qt::Key_F7:
        m_form.clickButton(btnShowPriv);
        return true;
    case Qt::Key_F8:
        m_form.clickButton(btnMute);
        return true;
    case Qt::Key_F9:
        m_form.clickButton(btnClear);
        return true;
    case Qt::Key_F10:
        m_form.requestQuit();
        return true;
    case Qt::Key_F11:
        m_form.clickButton(btnSession);
        return true;
    case Qt::Key_F12:
        m_form.clickButton(btnUsers);
        return true;
    // Esc first empties an input line that is non-empty and enabled. Only when there is nothing to
    // empty, or the line is disabled, does it hide the window to the tray.
    case Qt::Key_Escape: {
        const QLineEdit& input = m_form.inputLine();
        if (!input.text().isEmpty() && input.isEnabled())
            m_form.clearInputLine();
        else
            m_form.hideToTray();
        return true;
    }
    // Not a shortcut: the key goes on to the watched control.
    default:
        return false;
    }
}

} // namespace mx
