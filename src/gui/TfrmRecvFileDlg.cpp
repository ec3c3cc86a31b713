/*
 * Asks whether to take an incoming file or folder and where to save it, as a non-modal dialog that
 * reports its answer through the yesChosen and noChosen signals. The save path sits in a read-only
 * edit, so it changes only through the browse dialogs. Those dialogs record in m_browsed and
 * m_overwriteConfirmed how the path was chosen. Yes goes ahead at once when the path's folder
 * exists, and otherwise opens the browse dialog first. The dialog refuses to close until dismiss()
 * sets m_dismissed, so the owner must call dismiss() once an answer is handled or the offer is
 * withdrawn.
 */
#include "TfrmRecvFileDlg.h"

#include "OwnedBoxes.h"
#include "common/ProductName.h"
#include "shell/LanguageTable.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mx {

// With CustomizeWindowHint and only the title hint, the title bar has no close button, so only
// yes, no, Escape or dismiss() end the question.
TfrmRecvFileDlg::TfrmRecvFileDlg(const LanguageTable& language, bool fileMode,
                                 const QString& question, const QString& path, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      m_fileMode(fileMode), m_label1(new QLabel(question)),
      m_editLabel(new QLabel(language.LngToStr0(fileMode ? 213 : 214, 0))),
      m_edit(new QLineEdit(path)), m_yes(new QPushButton(language.LngToStr0(211, 0))),
      m_no(new QPushButton(language.LngToStr0(212, 0))),
      m_browse(new QPushButton(QStringLiteral("..."))) {
    setWindowTitle(ProductName());
    // The dialog is deleted once it closes, so each offer gets a fresh dialog and the pointer is
    // stale after dismiss().
    setAttribute(Qt::WA_DeleteOnClose);
    m_edit->setReadOnly(true);
    m_editLabel->setBuddy(m_edit);
    m_label1->setWordWrap(true);
    m_yes->setDefault(true);
    m_browse->setFixedWidth(28);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_label1, 0, 0, 1, 2);
    grid->addWidget(m_editLabel, 1, 0, 1, 2);
    grid->addWidget(m_edit, 2, 0);
    grid->addWidget(m_browse, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addSpacing(5);
    buttons->addWidget(m_no);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(320);
    // Fixed size: the dialog follows its contents and is at least 320 pixels wide.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_yes, &QPushButton::clicked, this, &TfrmRecvFileDlg::btnYesClick);
    connect(m_no, &QPushButton::clicked, this, &TfrmRecvFileDlg::noChosen);
    // Browsing from the button only changes the path, and the empty continuation asks nothing
    // further.
    connect(m_browse, &QPushButton::clicked, this, [this] { browse([] {}); });
}

QString TfrmRecvFileDlg::path() const {
    return m_edit->text();
}

void TfrmRecvFileDlg::setPath(const QString& path) {
    m_edit->setText(path);
}

// Takes the text up to the last separator of any kind. For example, "C:\Downloads\a.txt" has its
// last "\" at index 12 and gives "C:\Downloads\". A bare "a.txt" finds none, so end stays -1 and
// the result is empty.
QString TfrmRecvFileDlg::folderOf(const QString& path) {
    qsizetype end = -1;
    for (const QChar separator : {u'/', u'\\', u':'})
        end = qMax(end, path.lastIndexOf(separator));
    return path.left(end + 1);
}

void TfrmRecvFileDlg::btnYesClick() {
    const auto answer = [this] {
        const QString folder = folderOf(path());
        // In folder mode the target folder itself is created when it is not there. QDir::mkdir
        // makes only the last level, and the caller has already checked that its parent exists.
        if (!m_fileMode && !QDir(path()).exists())
            QDir().mkdir(path());
        Q_EMIT yesChosen(path(), folder, m_browsed, m_overwriteConfirmed);
    };
    // The emptiness check matters because a QDir with an empty path means the current directory,
    // which exists, so a bare name would otherwise pass.
    if (QDir(folderOf(path())).exists() && !folderOf(path()).isEmpty()) {
        answer();
        return;
    }
    // The proposed folder is not there: the user picks one; without an existing folder the
    // question stays open.
    browse([this, answer] {
        if (!folderOf(path()).isEmpty() && QDir(folderOf(path())).exists())
            answer();
    });
}

void TfrmRecvFileDlg::browse(std::function<void()> then) {
    if (m_fileMode)
        BrowseForFile(std::move(then));
    else
        BrowseForDir(std::move(then));
}

void TfrmRecvFileDlg::BrowseForFile(std::function<void()> then) {
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    stayAboveOwner(*dialog, this);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QString folder = folderOf(path());
    if (!folder.isEmpty() && QDir(folder).exists())
        dialog->setDirectory(folder);
    // Preselects just the name part, e.g. "a.txt" from "C:\Downloads\a.txt", in the proposed
    // folder when that folder exists.
    dialog->selectFile(path().mid(folder.size()));
    connect(dialog, &QFileDialog::fileSelected, this, [this, then](const QString& file) {
        setPath(QDir::toNativeSeparators(file));
        m_browsed = true;
        // The save dialog asked already when the file exists.
        m_overwriteConfirmed = QFileInfo::exists(file);
        then();
    });
    dialog->open();
}

void TfrmRecvFileDlg::BrowseForDir(std::function<void()> then) {
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    stayAboveOwner(*dialog, this);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The offered folder's own name is kept and placed under whatever folder the user picks, e.g.
    // "Photos" under "/home/u" gives "/home/u/Photos".
    const QString name = QFileInfo(path()).fileName();
    connect(dialog, &QFileDialog::fileSelected, this, [this, then, name](const QString& folder) {
        setPath(QDir(folder).filePath(name));
        m_browsed = true;
        then();
    });
    dialog->open();
}

void TfrmRecvFileDlg::dismiss() {
    // The flag must be set before close(), otherwise closeEvent would ignore this close too.
    m_dismissed = true;
    close();
}

void TfrmRecvFileDlg::closeEvent(QCloseEvent* event) {
    // Only an answer or the sender's cancel closes the question.
    if (!m_dismissed)
        event->ignore();
}

void TfrmRecvFileDlg::keyPressEvent(QKeyEvent* event) {
    // Escape counts as no, in place of QDialog's default rejection.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT noChosen();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace mx
