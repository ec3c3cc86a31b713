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
struct IncomingOffer;

// File transfer on the desktop: the user list's send-file item and file drops on a user, the
// incoming-file question and the two progress windows.
class TransferGui : public QObject {
    Q_OBJECT
public:
    // users: the user list view; nickAt gives the nick of one of its rows.
    TransferGui(MXSession& session, QAbstractItemView& users,
                std::function<QString(int row)> nickAt, QObject* parent = nullptr);
    ~TransferGui() override;

    // The send-file item of the user list's pop-up menu, for the user nick.
    void addMenuItems(QMenu& menu, const QString& nick);
    // ppSendFile1Click: chooses a file and offers it to nick.
    void ppSendFile1Click(const QString& nick);

    TfrmUpload& uploadWindow() { return *m_upload; }
    TfrmDownload& downloadWindow() { return *m_download; }
    // The open incoming-file question; nullptr when none.
    TfrmRecvFileDlg* question() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offerReceived(const IncomingOffer& offer);
    void accept(const QString& path, bool overwrite);
    QString droppedFile(QEvent* event, QString* nick) const;

    MXSession& m_session;
    QAbstractItemView& m_users;
    std::function<QString(int)> m_nickAt;
    std::unique_ptr<TfrmUpload> m_upload;
    std::unique_ptr<TfrmDownload> m_download;
    QPointer<TfrmRecvFileDlg> m_question;
};

} // namespace mx
