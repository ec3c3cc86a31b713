#pragma once

#include <QObject>

class QKeyEvent;

namespace mx {

class TMXMainForm;

// The main window's keys, wherever its focus is: Ctrl+F find, Ctrl+H history, Ctrl+O always on top,
// F2 .. F12 the buttons and actions they stand for, Esc empties the input line or hides the window.
class MainShortcuts : public QObject {
    Q_OBJECT
public:
    explicit MainShortcuts(TMXMainForm& form);
    // Watches a control of the main window for the keys.
    void watch(QObject* control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ShortCutProcedure: true when the key was one of the window's shortcuts.
    bool ShortCutProcedure(const QKeyEvent* key);

    TMXMainForm& m_form;
};

} // namespace mx
