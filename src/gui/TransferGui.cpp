/*
 * Connects the session's file and folder transfers to the user interface. It asks about incoming
 * offers, adds send items to the user list's menu, takes files dropped on that list and reports
 * finished transfers. Each offer creates a TfrmRecvFileDlg held in m_question, and its answers go
 * to accept(). accept() hands the path to FileTransfers or FolderTransfers and asks before
 * replacing when something already exists there. The question is closed through dismiss() when the
 * offer is refused, accepted or withdrawn, and the progress windows are created once and placed
 * beside an anchor widget.
 */
#include "TransferGui.h"

#include "OwnedBoxes.h"
#include "TfrmRecvFileDlg.h"
#include "TransferDoneWindow.h"
#include "TransferWindows.h"
#include "common/ProductName.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"
#include "transfer/FileTransfers.h"
#include "transfer/FolderTransfers.h"
#include "transfer/TransferUnits.h"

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
    // A withdrawn offer closes whichever question is open, whether it is for a file or a folder.
    const auto withdrawn = [this] {
        if (m_question)
            m_question->dismiss();
    };
    connect(&transfers, &FileTransfers::offerWithdrawn, this, withdrawn);
    connect(&transfers.folders(), &FolderTransfers::offerWithdrawn, this, withdrawn);
    // The progress windows open beside the main window, the download below the upload.
    m_anchor = parent && parent->isWidgetType() ? static_cast<QWidget*>(parent) : &m_users;
    m_upload->setAnchor(m_anchor, 0);
    m_download->setAnchor(m_anchor, 1);
    connect(&transfers, &FileTransfers::transferEvent, this, &TransferGui::transferEvent);
    m_users.setAcceptDrops(true);
    m_users.viewport()->setAcceptDrops(true);
    // Drag and drop events arrive at the list's viewport, so the filter is installed there.
    m_users.viewport()->installEventFilter(this);
}

TransferGui::~TransferGui() = default;

TfrmRecvFileDlg* TransferGui::question() const {
    return m_question;
}

TransferDoneWindow* TransferGui::doneWindow() const {
    return m_done;
}

void TransferGui::addMenuItems(QMenu& menu, const QString& nick) {
    // Users reached through a relay receive no files: no items to offer them any.
    const int row = m_session.users().LVFindItem(nick);
    if (row >= 0 && m_session.users().row(row).ClientType == ClientViaServer)
        return;
    // The relay carries no files: in server mode the items are there but cannot be chosen.
    const bool lan = m_session.LanMode();
    menu.addAction(m_session.language().LngToStr0(59, 0), this,
                   [this, nick] { ppSendFile1Click(nick); })
        ->setEnabled(lan);
    menu.addAction(m_session.language().LngToStr0(96, 0), this,
                   [this, nick] { ppSendDirClick(nick); })
        ->setEnabled(lan);
}

QString TransferGui::questionText(int text, const QString& name, const QString& nick, qint64 size,
                                  bool sealed) const {
    const LanguageTable& lng = m_session.language();
    // The question reads the offer line, then the size line, then an extra line for sealed offers.
    QString question = lng.LngToStr2(text, 0, name, nick) + u'\n' +
                       lng.LngToStr1(725, 0, TransferUnits::SizeText(size, lng));
    if (sealed)
        question += u'\n' + lng.LngToStr0(800, 0);
    return question;
}

void TransferGui::transferEvent(const TransferEvent& event) {
    // Only finished transfers are reported; other actions are ignored.
    if (event.action != u"done")
        return;
    const LanguageTable& lng = m_session.language();
    const QString where = QDir::toNativeSeparators(event.path);
    const QString text =
        event.direction == u"up"
            ? lng.LngToStr2(event.folder ? 729 : 727, 0, event.name, event.nick)
            : lng.LngToStr3(event.folder ? 728 : 726, 0, event.name, event.nick, where);
    // A desktop notice appears only while the main window is hidden, for uploads and downloads
    // alike.
    if (!m_session.frontEnd().isMainWindowVisible())
        m_session.frontEnd().showDesktopNotice(lng.LngToStr0(735, 0), text);
    // The done window is only for downloads that have a saved path.
    if (event.direction != u"down" || event.path.isEmpty())
        return;
    auto* done =
        new TransferDoneWindow(lng, m_session.frontEnd(), text, event.path, event.folder, m_anchor);
    done->setWindowFlag(Qt::Window);
    // The window opens where the download window stands.
    done->move(m_download->pos());
    m_done = done;
    done->show();
}

bool TransferGui::uploadBusy() {
    const Upload& upload = m_session.transfers().upload();
    // Busy means an upload is running or its window is still open; then the user is told and no
    // dialog opens.
    if (!upload.Uploading && !upload.windowOpen)
        return false;
    m_session.frontEnd().showError(m_session.language().LngToStr0(51, 0));
    return true;
}

void TransferGui::ppSendDirClick(const QString& nick) {
    if (uploadBusy())
        return;
    // The picker opens non-modally, and the folder is sent only when one is chosen; cancelling
    // does nothing.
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
    const QString question = questionText(50, offer.name, offer.nick, offer.size, offer.sealed());
    // The question has no parent, so it is its own top-level window, kept above others by its
    // window flags.
    auto* dialog = new TfrmRecvFileDlg(m_session.language(), true, question,
                                       QDir::toNativeSeparators(offer.proposedPath));
    m_question = dialog;
    // No refuses the offer, then closes the question.
    connect(dialog, &TfrmRecvFileDlg::noChosen, this, [this, dialog] {
        m_session.transfers().refuseOffer();
        dialog->dismiss();
    });
    connect(dialog, &TfrmRecvFileDlg::yesChosen, this,
            [this](const QString& path, const QString& folder, bool browsed, bool overwrite) {
                // The chosen folder is passed on together with whether the user browsed to it,
                // before the offer is accepted.
                m_session.transfers().rememberFolder(QDir::fromNativeSeparators(folder), browsed);
                // The save dialog's confirmation is passed as replace, so a file already confirmed
                // there reaches acceptOffer with replace set.
                accept(QDir::fromNativeSeparators(path), false, overwrite);
            });
    QApplication::beep();
    dialog->show();
}

void TransferGui::folderOfferReceived(const FolderOffer& offer) {
    const QString question =
        questionText(109, offer.folderName, offer.nick, offer.size, offer.sealed);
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
    // Any result other than Exists ends the question; only Exists keeps it open.
    if (result != FileTransfers::AcceptResult::Exists) {
        if (m_question)
            m_question->dismiss();
        return;
    }
    // Something is there: replaced only after a yes; a no leaves the question open.
    const LanguageTable& lng = m_session.language();
    // The box is parented to the question, which stays open behind it.
    QMessageBox* box = ownedBox(QMessageBox::Question, ProductName(),
                                folder ? lng.LngToStr1(440, 0, path) : lng.LngToStr1(350, 0, path),
                                QMessageBox::Yes | QMessageBox::No, m_question, &lng);
    // Yes retries the same accept with replace set. No, or closing the box, does nothing, so the
    // question waits for another answer.
    connect(box, &QMessageBox::finished, this, [this, box, path, folder](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            accept(path, folder, true);
    });
    box->open();
}

QString TransferGui::droppedFile(QEvent* event, QString* nick) const {
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    // Only a drag with exactly one URL is taken; several files or none are refused.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QString file = data->urls().first().toLocalFile();
    // The URL must be a local path that exists, either a file or a folder.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    // The drop point must lie on a row, and that row's nick must be non-empty, or the drop is
    // refused.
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
        // Drag enter and move events are consumed here and accepted only over a row that would
        // take the drop, so the cursor shows where dropping works.
        if (droppedFile(event, &nick).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        QString nick;
        const QString file = droppedFile(event, &nick);
        // An unusable drop is left to the view's own handling.
        if (file.isEmpty())
            return false;
        static_cast<QDropEvent*>(event)->acceptProposedAction();
        // A dropped folder is sent as a folder transfer, and anything else as a file.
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
