#include "TransferGui.h"

#include "TfrmRecvFileDlg.h"
#include "TransferWindows.h"
#include "common/ProductName.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"
#include "transfer/FileTransfers.h"
#include "transfer/FolderTransfers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

namespace mx {

TransferGui::TransferGui(MXSession& session, QAbstractItemView& users,
                         std::function<QString(int)> nickAt, QObject* parent)
    : QObject(parent), m_session(session), m_users(users), m_nickAt(std::move(nickAt)),
      m_upload(std::make_unique<TfrmUpload>(session.transfers(), session.language())),
      m_download(std::make_unique<TfrmDownload>(session.transfers(), session.language())) {
    FileTransfers& transfers = session.transfers();
    connect(&transfers, &FileTransfers::offerReceived, this, &TransferGui::offerReceived);
    connect(&transfers.folders(), &FolderTransfers::offerReceived, this,
            &TransferGui::folderOfferReceived);
    const auto withdrawn = [this] {
        if (m_question)
            m_question->dismiss();
    };
    connect(&transfers, &FileTransfers::offerWithdrawn, this, withdrawn);
    connect(&transfers.folders(), &FolderTransfers::offerWithdrawn, this, withdrawn);
    m_users.setAcceptDrops(true);
    m_users.viewport()->setAcceptDrops(true);
    m_users.viewport()->installEventFilter(this);
}

TransferGui::~TransferGui() = default;

TfrmRecvFileDlg* TransferGui::question() const {
    return m_question;
}

void TransferGui::addMenuItems(QMenu& menu, const QString& nick) {
    // Users reached through a relay receive no files: no items to offer them any.
    const int row = m_session.users().LVFindItem(nick);
    if (row >= 0 && m_session.users().row(row).ClientType == ClientViaServer)
        return;
    menu.addAction(m_session.language().LngToStr0(59, 0), this,
                   [this, nick] { ppSendFile1Click(nick); });
    menu.addAction(m_session.language().LngToStr0(96, 0), this,
                   [this, nick] { ppSendDirClick(nick); });
}

bool TransferGui::uploadBusy() {
    const Upload& upload = m_session.transfers().upload();
    if (!upload.Uploading && !upload.windowOpen)
        return false;
    m_session.frontEnd().showError(m_session.language().LngToStr0(51, 0));
    return true;
}

void TransferGui::ppSendDirClick(const QString& nick) {
    if (uploadBusy())
        return;
    auto* dialog = new QFileDialog(m_users.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this, nick](const QString& folder) {
        m_session.transfers().folders().sendFolder(nick, folder);
    });
    dialog->open();
}

void TransferGui::ppSendFile1Click(const QString& nick) {
    if (uploadBusy())
        return;
    auto* dialog = new QFileDialog(m_users.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, nick](const QString& file) { m_session.transfers().sendFile(nick, file); });
    dialog->open();
}

void TransferGui::offerReceived(const IncomingOffer& offer) {
    const QString question = m_session.language().LngToStr2(50, 0, offer.name, offer.nick);
    auto* dialog = new TfrmRecvFileDlg(m_session.language(), true, question,
                                       QDir::toNativeSeparators(offer.proposedPath));
    m_question = dialog;
    connect(dialog, &TfrmRecvFileDlg::noChosen, this, [this, dialog] {
        m_session.transfers().refuseOffer();
        dialog->dismiss();
    });
    connect(dialog, &TfrmRecvFileDlg::yesChosen, this,
            [this](const QString& path, const QString& folder, bool browsed, bool overwrite) {
                m_session.transfers().rememberFolder(QDir::fromNativeSeparators(folder), browsed);
                accept(QDir::fromNativeSeparators(path), false, overwrite);
            });
    QApplication::beep();
    dialog->show();
}

void TransferGui::folderOfferReceived(const FolderOffer& offer) {
    const QString question = m_session.language().LngToStr2(109, 0, offer.folderName, offer.nick);
    auto* dialog = new TfrmRecvFileDlg(m_session.language(), false, question,
                                       QDir::toNativeSeparators(offer.proposedPath));
    m_question = dialog;
    FolderTransfers& folders = m_session.transfers().folders();
    connect(dialog, &TfrmRecvFileDlg::noChosen, this, [&folders, dialog] {
        folders.refuseOffer();
        dialog->dismiss();
    });
    connect(dialog, &TfrmRecvFileDlg::yesChosen, this,
            [this](const QString& path, const QString& folder, bool browsed) {
                m_session.transfers().rememberFolder(QDir::fromNativeSeparators(folder), browsed);
                accept(QDir::fromNativeSeparators(path), true, false);
            });
    QApplication::beep();
    dialog->show();
}

void TransferGui::accept(const QString& path, bool folder, bool replace) {
    FileTransfers& transfers = m_session.transfers();
    const FileTransfers::AcceptResult result = folder
                                                   ? transfers.folders().acceptOffer(path, replace)
                                                   : transfers.acceptOffer(path, replace);
    if (result != FileTransfers::AcceptResult::Exists) {
        if (m_question)
            m_question->dismiss();
        return;
    }
    // Something is there: replaced only after a yes; a no leaves the question open.
    const LanguageTable& lng = m_session.language();
    auto* box = new QMessageBox(QMessageBox::Question, ProductName(),
                                folder ? lng.LngToStr1(440, 0, path) : lng.LngToStr1(350, 0, path),
                                QMessageBox::Yes | QMessageBox::No, m_question);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, path, folder](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            accept(path, folder, true);
    });
    box->open();
}

QString TransferGui::droppedFile(QEvent* event, QString* nick) const {
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QString file = data->urls().first().toLocalFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    const QModelIndex index = m_users.indexAt(drop->position().toPoint());
    if (!index.isValid())
        return {};
    *nick = m_nickAt(index.row());
    return nick->isEmpty() ? QString() : file;
}

bool TransferGui::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_users.viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        QString nick;
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedFile(event, &nick).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        QString nick;
        const QString file = droppedFile(event, &nick);
        if (file.isEmpty())
            return false;
        static_cast<QDropEvent*>(event)->acceptProposedAction();
        if (QFileInfo(file).isDir())
            m_session.transfers().folders().sendFolder(nick, file);
        else
            m_session.transfers().sendFile(nick, file);
        return true;
    }
    default:
        return false;
    }
}

} // namespace mx
