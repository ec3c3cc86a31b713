/*
 * Reports a finished download in a window that deletes itself when closed. Its buttons open the
 * saved file and the folder holding it through the desktop's handlers. A failure to open either is
 * reported through FrontEnd::showError.
 */
#include "TransferDoneWindow.h"

#include "shell/FrontEnd.h"
#include "shell/LanguageTable.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace mx {

TransferDoneWindow::TransferDoneWindow(const LanguageTable& language, FrontEnd& frontEnd,
                                       const QString& text, const QString& path, bool folder,
                                       QWidget* parent)
    : QDialog(parent), m_language(language), m_frontEnd(frontEnd),
      m_folder(folder ? path : QFileInfo(path).absolutePath()), m_text(new QLabel(text)),
      m_openFolder(new QPushButton(language.LngToStr0(734, 0))) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(language.LngToStr0(735, 0));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMinimumWidth(360);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Only a file gets an open-file button, which then becomes the default button.
    if (!folder) {
        m_openFile = new QPushButton(language.LngToStr0(733, 0));
        m_openFile->setDefault(true);
        connect(m_openFile, &QPushButton::clicked, this, [this, path] { open(path); });
        buttons->addWidget(m_openFile);
    }
    connect(m_openFolder, &QPushButton::clicked, this, [this] { open(m_folder); });
    buttons->addWidget(m_openFolder);
    auto* close = new QPushButton(language.LngToStr0(27, 0));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
}

void TransferDoneWindow::open(const QString& path) {
    // openUrl returns false when the desktop cannot open the path, and the message then names that
    // path with native separators.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        m_frontEnd.showError(m_language.LngToStr1(737, 0, QDir::toNativeSeparators(path)));
}

} // namespace mx
