#pragma once

#include "FileTransfers.h"
#include "FolderDownload.h"
#include "FolderUpload.h"

#include <QObject>
#include <QString>
#include <optional>

namespace mx {

class FileTransfers;
class MXSession;
struct Received;
struct TransferEvent;

// A folder offer waiting for the user's answer.
struct FolderOffer {
    QString folderName;
    QString nick;
    QString ip;
    qint64 size = 0;
    QString proposedPath; // the default folder with the offered name
    bool sealed = false;  // its files come sealed
};

// Folder transfers of one copy: the walk and the offer on the sending side, the question and the
// checked tree on the receiving side, each file carried by the single-file upload and download.
// The refusals and cancels that folders share with single files arrive through FileTransfers.
class FolderTransfers : public QObject, private FolderUpload::Host, private FolderDownload::Host {
    Q_OBJECT
public:
    FolderTransfers(MXSession& session, FileTransfers& transfers);

    // Walks folder and offers it to nick. Refuses (with an error shown) while an upload runs,
    // for an unknown nick, an unreadable folder or a folder name the code page cannot carry;
    // entries left out are listed in the chat pane first.
    bool sendFolder(const QString& nick, const QString& folder);

    const FolderUpload& upload() const { return m_upload; }
    const FolderDownload& download() const { return m_download; }

    const std::optional<FolderOffer>& pendingOffer() const { return m_offer; }
    // The folder sent, and the one received or asked about, travel sealed.
    bool uploadSealed() const { return m_uploadSealed; }
    bool downloadSealed() const { return m_offer ? m_offer->sealed : m_downloadSealed; }
    // The user's answer to the folder question: the folder that receives the tree, or no. A
    // folder that already holds anything is used only with replace set (Exists asks the front
    // end to get the user's yes first, as files of the same name in it will be replaced).
    FileTransfers::AcceptResult acceptOffer(const QString& folder, bool replace = false);
    void refuseOffer();

    // Cancels without asking (the question belongs to the front end or FileTransfers).
    void cancelUpload();
    void cancelDownload();

    // From FileTransfers, which owns the packets and data channels folders share with single
    // files. Each returns false when no folder transfer takes it.
    bool refused(const Received& r, bool busy);
    bool receiverCancelled(const Received& r);
    bool senderCancelled(const Received& r);
    bool uploadFailed(const QString& error);
    bool downloadFailed(const QString& error);

    // The event of either side in its present state.
    TransferEvent uploadEvent(const QString& action) const;
    TransferEvent downloadEvent(const QString& action) const;

    // A user renamed (heard from address): a partner keeps his transfer.
    void partnerRenamed(const QString& oldNick, const QString& newNick, const QString& address);
    // A user left or stopped responding: a transfer with him ends with the line text names
    // (%1 his nick). True when one did.
    bool partnerGone(const QString& nick, const QString& address, int text);
    // The once-a-second check of the limits of every waiting state, at monotonic time now.
    void watch(qint64 now);

Q_SIGNALS:
    void offerReceived(const mx::FolderOffer& offer);
    void offerWithdrawn();

private:
    // FolderHost
    void send(const FolderPacket& packet) override;
    QByteArray toWire(const QString& text) const override;
    void line(int text, const QStringList& args) override;
    QString text(int number) const override;
    void changed() override;
    // FolderUpload::Host
    void streamFile(const QString& address, const QueuedEntry& entry) override;
    void stopStream() override;
    // FolderDownload::Host
    void askFolder(const QString& folderName, const QString& sender, Answer answer) override;
    void dismissQuestion() override;
    bool busyWithFile() const override;
    QString receiveFile(const QString& localPath, qint64 size) override;
    void stopReceiving() override;

    void registerHandlers();
    bool forOwnNick(const Received& r) const;
    bool fromReceiver(const Received& r) const;
    // Runs one step of a side; when it ends that side's transfer, reports endAction as it stands
    // after work (a failure with error, else the last chat line) and closes the window.
    enum class Side { Up, Down };
    void step(Side side, const QString& endAction, const std::function<void()>& work,
              const QString& error = QString());
    // A progress event each time a side finished another file.
    void reportFiles(Side side, int filesDone);
    // Anything that changed a side's state or count is activity for its waiting limits.
    void noteActivity();

    MXSession& m_session;
    FileTransfers& m_transfers;
    FolderUpload m_upload;
    FolderDownload m_download;
    std::optional<FolderOffer> m_offer;
    Answer m_answer;
    QString m_lastLine;
    QString m_streamError;
    // Sealed transfers: the folder sent, the folder received (or the offer being asked about).
    bool m_uploadSealed = false;
    bool m_downloadSealed = false;
    bool m_offerSealed = false;
    // The stream key of the file being announced or sent, with its path below the folder.
    std::shared_ptr<const FileStream::FileKey> m_uploadKey;
    QString m_uploadKeyFor;
    // The key of the file a sealed announcement brings, while it is taken.
    const FileStream::FileKey* m_announcedKey = nullptr;
    int m_reportedFiles[2] = {0, 0};
    QString m_activity[2]; // what each side looked like at the last noteActivity
    qint64 m_lastResend = 0;
};

} // namespace mx
