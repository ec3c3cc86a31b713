/*
 * Helpers that pick the window a box opens over, keep boxes above always-on-top owners, and
 * relabel standard buttons from the language table. ownedBox combines these steps for a message
 * box that deletes itself on close.
 */
#include "OwnedBoxes.h"

#include "shell/LanguageTable.h"

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>

namespace mx {

QWidget* boxOwner(QWidget* fallback) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    // A menu closing as its item runs is no place for a box.
    if (active && active->isVisible() && !(active->windowType() == Qt::Popup))
        return active;
    return fallback;
}

void stayAboveOwner(QWidget& window, const QWidget* owner) {
    // Only the owner's top-level window is checked; a null owner or one not on top leaves the
    // flags unchanged.
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        window.setWindowFlag(Qt::WindowStaysOnTopHint);
}

QMessageBox* ownedBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                      QMessageBox::StandardButtons buttons, QWidget* owner,
                      const LanguageTable* language) {
    auto* box = new QMessageBox(icon, title, text, buttons, owner);
    // The box deletes itself on close, so the returned pointer must not be used after the box is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    stayAboveOwner(*box, owner);
    if (language)
        speakLanguage(*box, *language);
    return box;
}

void speakLanguage(QMessageBox& box, const LanguageTable& language) {
    static constexpr std::pair<QMessageBox::StandardButton, int> kTexts[] = {
        {QMessageBox::Yes, 211},
        {QMessageBox::No, 212},
        {QMessageBox::Ok, 24},
        {QMessageBox::Cancel, 25},
    };
    // Only buttons the box actually has are relabelled, since box.button gives null for the
    // others. For example, a Yes/No box leaves OK and Cancel alone.
    for (const auto& [button, text] : kTexts)
        if (QAbstractButton* shown = box.button(button))
            shown->setText(language.LngToStr0(text, 0));
}

void speakLanguage(QInputDialog& dialog, const LanguageTable& language) {
    dialog.setOkButtonText(language.LngToStr0(24, 0));
    dialog.setCancelButtonText(language.LngToStr0(25, 0));
}

} // namespace mx
