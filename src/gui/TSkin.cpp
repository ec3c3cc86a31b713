/*
 * Provides a non-modal skin chooser that deletes itself when closed. open() lists the folders
 * under the main window's skins directory, and choosing an entry shows that folder's preview
 * picture and description. OK asks the main window to change the skin and stores the name only
 * when that succeeds.
 */
#include "TSkin.h"

#include "SkinLayout.h"
#include "TMXMainForm.h"
#include "shell/MXSession.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mx {

TSkin::TSkin(MXSession& session, TMXMainForm& form)
    : QDialog(&form), m_session(session), m_form(form) {
    // Deleted on close, so the main window's QPointer to the chooser becomes null and the next
    // open needs a new dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(16, 0));
    m_combo = new QComboBox;
    m_preview = new QLabel;
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumSize(200, 120);
    m_memo = new QPlainTextEdit;
    m_memo->setReadOnly(true);
    m_memo->setFixedHeight(90);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(lng.LngToStr0(24, 0), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(lng.LngToStr0(25, 0), QDialogButtonBox::RejectRole);
    connect(ok, &QPushButton::clicked, this, &TSkin::przOKClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_combo, &QComboBox::currentTextChanged, this, &TSkin::showSkin);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_memo);
    layout->addWidget(buttons);
}

void TSkin::open() {
    m_memo->clear();
    // Blocking signals keeps clear, addItems and setCurrentIndex from running showSkin for each
    // intermediate text. showSkin runs once below instead.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    QStringList names =
        QDir(m_form.skinsDir())
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort(Qt::CaseInsensitive);
    m_combo->addItems(names);
    m_combo->setCurrentIndex(
        m_combo->findText(m_form.skinName(), Qt::MatchFixedString)); // -1 when absent
    showSkin(m_form.skinName());
    show();
    raise();
    activateWindow();
}

void TSkin::showSkin(const QString& name) {
    // Cleared first, so a skin without a description shows an empty box.
    m_memo->clear();
    const QString folder = m_form.skinsDir() + u'/' + name;
    const QString previewPath = resolveSkinPath(folder, QStringLiteral("preview.bmp"));
    QPixmap picture;
    // The preview is hidden when the name is empty, the picture path is empty or the picture fails
    // to load.
    if (!name.isEmpty() && !previewPath.isEmpty() && picture.load(previewPath)) {
        m_preview->setPixmap(picture);
        m_preview->show();
    } else {
        m_preview->clear();
        m_preview->hide();
    }
    QFile text(resolveSkinPath(folder, QStringLiteral("skin.txt")));
    if (!name.isEmpty() && text.open(QIODevice::ReadOnly)) {
        QString description = QString::fromLocal8Bit(text.readAll());
        description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        m_memo->setPlainText(description);
    }
    // The description opens at its first line.
    m_memo->moveCursor(QTextCursor::Start);
    m_memo->verticalScrollBar()->setValue(0);
}

void TSkin::przOKClick() {
    const QString chosen = m_combo->currentText();
    // When the change fails, the name is not written, so the stored skin stays as before. The
    // dialog closes in both cases.
    if (m_form.ChangeSkin(chosen))
        m_session.settings().writeSkin(chosen);
    else
        m_session.frontEnd().showError(m_session.language().LngToStr0(114, 0));
    close();
}

} // namespace mx
