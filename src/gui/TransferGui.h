#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QMenu;

namespace mx {

class GuiFrontEnd;
class MXSession;
class TfrmDownload;
class TfrmRecvFileDlg;
class TfrmUpload;
class TransferDoneWindow;
struct FolderOffer;
struct IncomingOffer;
struct TransferEvent;

// File and folder transfer on the desktop: the user list's send-file and send-folder items and
// drops on a user, the incoming file or folder question and the two progress windows.
class TransferGui : public QObject {
    Q_OBJECT
public:
    // users: the user list view; nickAt gives the nick of one of its rows.
    TransferGui(MXSession& session, QAbstractItemView& users,
                std::function<QString(int row)> nickAt, QObject* parent = nullptr);
    ~TransferGui() override;

    // The send-file and send-folder items of the user list's pop-up menu, for the user nick.
    void addMenuItems(QMenu& menu, const QString& nick);
    // ppSendFile1Click: chooses a file and offers it to nick.
    void ppSendFile1Click(const QString& nick);
    // ppSendDirClick: chooses a folder and offers it to nick.
    void ppSendDirClick(const QString& nick);

    TfrmUpload& uploadWindow() { return *m_upload; }
    TfrmDownload& downloadWindow() { return *m_download; }
    // The open incoming-file question; nullptr when none.
    TfrmRecvFileDlg* question() const;
    // The window of the last finished download while it is open; nullptr when none.
    TransferDoneWindow* doneWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The question of text (file or folder) with the offer's size below it.
    QString questionText(int text, const QString& name, const QString& nick, qint64 size,
                         bool sealed) const;
    // A finished transfer: a desktop notice while the main window is hidden; the download's
    // window with the ways to open what came.
    void transferEvent(const TransferEvent& event);
    void offerReceived(const IncomingOffer& offer);
    void folderOfferReceived(const FolderOffer& offer);
    // An upload runs: says so and returns true.
    bool uploadBusy();
    // Accepts the open file or folder offer at path. Something already there is replaced only
    // after a yes (texts 350 and 440); a no leaves the question open for another choice.
    void accept(const QString& path, bool folder, bool replace);
    // The file or folder dropped onto a user, and that user's nick.
    QString droppedFile(QEvent* event, QString* nick) const;

    MXSession& m_session;
    QAbstractItemView& m_users;
    QWidget* m_anchor; // the main window the transfer windows open beside
    std::function<QString(int)> m_nickAt;
    std::unique_ptr<TfrmUpload> m_upload;
    std::unique_ptr<TfrmDownload> m_download;
    QPointer<TfrmRecvFileDlg> m_question;
    QPointer<TransferDoneWindow> m_done;
};

} // namespace mx
