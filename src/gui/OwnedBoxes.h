#pragma once

#include <QMessageBox>

class QInputDialog;
class QWidget;

namespace mx {

class LanguageTable;

// Message boxes and questions belong to the window that asked: above it, blocking only it, and
// on top of everything when that window stays on top. Their buttons speak the interface's
// language rather than Qt's.

// The window a box opens over: the modal dialog in front, else the program's active window,
// else fallback (the main window, shown or not).
QWidget* boxOwner(QWidget* fallback);

// A box over owner that deletes itself when closed; open() it. Modal for owner's window only.
QMessageBox* ownedBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                      QMessageBox::StandardButtons buttons, QWidget* owner,
                      const LanguageTable* language);

// Yes, No, OK and Cancel of a box in the interface's language.
void speakLanguage(QMessageBox& box, const LanguageTable& language);
void speakLanguage(QInputDialog& dialog, const LanguageTable& language);

// A window made over owner stays on top when owner does (else the owner would cover it).
void stayAboveOwner(QWidget& window, const QWidget* owner);

} // namespace mx
