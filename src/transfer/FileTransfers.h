#pragma once

#include "Download.h"
#include "SealedOffer.h"
#include "StrangerBursts.h"
#include "Upload.h"
#include "room/Presence.h"

#include <QDateTime>
#include <QObject>
#include <optional>

namespace mx {

class FolderTransfers;
class MXSession;
struct Received;

// A file another user offers, waiting for the own user's answer.
struct IncomingOffer {
    QString nick;
    QString ip;
    QString name; // reduced to a bare file name
    qint64 size = 0;
    QString proposedPath; // the default folder + name
    // The stream key of a sealed offer; none for a classic one.
    std::shared_ptr<const FileStream::FileKey> key;
    bool sealed() const { return key != nullptr; }
};

// One step of a transfer, for front ends that report events (the terminal's "transfer" event).
struct TransferEvent {
    QString direction; // "up" or "down"
    QString action; // offered, accepted, refused, busy, started, progress, done, cancelled, failed
    QString nick;
    QString ip;
    QString name;
    qint64 size = 0;
    qint64 bytes = 0;
    int percent = 0;
    QString mode;  // "tcp", "udp" or empty before the data flows
    QString path;  // done: where the file is
    QString error; // failed: why
    // A folder: name is the folder's, size and bytes count all its files; files is the number
    // queued (known to the sender only, else -1), file the one on its way now ("sub/b.txt").
    bool folder = false;
    int files = -1;
    int filesDone = 0;
    QString file;
    bool sealed = false; // the data travels sealed (end-to-end encrypted and authenticated)
};

// Sending one file to one user: the offer, the receiver's question and answer, busy refusals,
// cancels from either side, and the upload and download with their data channels. Folder
// transfers use the same upload and download for each of their files.
class FileTransfers : public QObject {
    Q_OBJECT
public:
    explicit FileTransfers(MXSession& session);

    Upload& upload() { return m_upload; }
    Download& download() { return m_download; }
    // Whole folders, file after file through the same upload and download.
    FolderTransfers& folders() { return *m_folders; }

    static constexpr quint16 DataPort = 22989;

    // How long a transfer waits: for data (or the next step of a folder), before sending again
    // what may have been lost, and for the answer to an offer.
    static constexpr qint64 StallLimitMs = 60000;
    static constexpr qint64 ResendAfterMs = 5000;
    static constexpr qint64 OfferLimitMs = 600000;
    // Refused stranger connections to the data port are said once this much quiet follows.
    static constexpr qint64 StrangerQuietMs = StrangerBursts::QuietMs;
    // Language texts of the ends above: %1 the partner, %2 seconds or minutes.
    static constexpr int TextLeft = 630;
    static constexpr int TextTimedOut = 631;
    static constexpr int TextStalled = 632;
    static constexpr int TextNoAnswer = 637;
    // Sealed transfers: no fallback to blocks; an offer that does not open (%1 the sender).
    static constexpr int TextSealedNoBlocks = 795;
    static constexpr int TextSealedOfferDropped = 796;
    // Where the sender connects; tests point it at the port a receiver got.
    quint16 connectPort = DataPort;
    // Where received files go while "DefaultDir" is empty: the user's download folder (the home
    // folder when the desktop names none). Tests point it elsewhere.
    QString downloadsFolder;

    // Offers the file at path to nick. Reports a running upload (text 51), a file that cannot be
    // opened and an empty file (text 112) through the front end; false then.
    bool sendFile(const QString& nick, const QString& path);
    // The relay carries no files: in server mode an offer is refused, with the line that says
    // so, before any transfer window opens.
    bool refusedInServerMode();

    // The open question about an incoming file, if any.
    const std::optional<IncomingOffer>& pendingOffer() const { return m_offer; }
    enum class AcceptResult { Accepted, Exists, Failed, NoOffer };
    // Yes to the open question, saving at path. An existing file is replaced only with
    // overwrite set (Exists asks the front end to get the user's yes first).
    AcceptResult acceptOffer(const QString& path, bool overwrite = false);
    void refuseOffer();
    // Where received files go: "DefaultDir", or the user's download folder while it is empty.
    QString defaultFolder() const;
    // The save path proposed for a file name: the default folder and the name.
    QString proposedPath(const QString& name) const;
    // The user confirmed a save path in folder: remembered as DefaultDir when the user browsed
    // to it, or when RememberLastDir is on and it differs.
    void rememberFolder(const QString& folder, bool browsed);

    // The cancel buttons: ask first (texts 107/108), then cancel on yes.
    void requestCancelUpload();
    void requestCancelDownload();
    // Cancel without a question; an error makes it a failure.
    void cancelUpload(const QString& error = QString());
    void cancelDownload();

    // Says so when the size nick offers does not fit into the free space where folder is (or
    // would be); once per folder for one offer (freshOffer starts another).
    void warnIfNoSpace(const QString& nick, qint64 size, const QString& folder, bool freshOffer);

    // The upload, or the download, travels sealed (a folder's as a whole).
    bool uploadSealed() const;
    bool downloadSealed() const;
    // The event of the upload or the download in its present state.
    TransferEvent uploadEvent(const QString& action) const;
    TransferEvent downloadEvent(const QString& action) const;
    // Reports an event to the front ends.
    void report(const TransferEvent& event);

    // The own user's nick as packets name it.
    QByteArray wireNick(const QString& nick) const;

    // Files to nick go sealed: the "SealFiles" setting is on and nick's copy takes them.
    bool sealsFilesFor(const QString& nick) const;
    // nick's copy could take sealed files but its key changed: nothing goes until the user
    // accepts the new key (said in the chat pane); a classic file would go readable instead.
    bool keyChangeHolds(const QString& nick);
    // The payload of a sealed offer for nick; nothing when it cannot be sealed.
    std::optional<QByteArray> sealOffer(const QString& nick, const SealedOffer& offer);
    // The sealed offer nick sent in payload; nothing (with a line in the pane) when it does not
    // open: a key not accepted, forged, damaged or repeated.
    std::optional<SealedOffer> openOffer(const QString& nick, const QByteArray& payload);
    // Type names of the sealed offers (a file, a file of a folder, a folder); older copies never
    // get them.
    static constexpr char SealedFileRequest[] = "TSealedFileRequest";
    static constexpr char SealedForceSendFile[] = "TSealedForceSendFile";
    static constexpr char SealedDirRequest[] = "TSealedDirRequest";

Q_SIGNALS:
    void offerReceived(const mx::IncomingOffer& offer);
    // The sender cancelled while the question was open.
    void offerWithdrawn();
    void transferEvent(const mx::TransferEvent& event);

private:
    void Recv_SENDFILEREQUEST(const Received& r);
    void Recv_SEALEDFILEREQUEST(const Received& r);
    // Busy: the offer is answered "cannot receive" at once.
    bool refusedAsBusy(const Received& r);
    // A checked offer waits for the own user's answer.
    void askAbout(IncomingOffer offer);
    void Recv_SENDFILEACCEPT(const Received& r);
    void Recv_SENDFILENOTACCEPT(const Received& r, bool busy);
    void Recv_DOWNLOADFILECANCEL(const Received& r);
    void Recv_UPLOADFILECANCEL(const Received& r);
    bool fromReceiver(const Received& r) const;
    bool forMe(const Received& r, const QString& ownNickThen) const;
    void uploadFailed(const QString& error, bool nothingSent);
    // A user renamed, heard from address: a transfer with him goes on under the new nick.
    void partnerRenamed(const QString& oldNick, const QString& newNick, const QString& address);
    // A user left or stopped responding: a transfer or question with him ends with a line.
    void partnerGone(Presence::Change change, const QString& nick, const QString& address);
    // The once-a-second check of every waiting state's limit.
    void watch();
    // Ends the single-file upload or download from here with the line why.
    void endUpload(const QString& why, bool tellPartner);
    void endDownload(const QString& why, bool tellPartner);
    QString userText(int text, const QString& nick, const QString& p2 = QString()) const;
    void failureGraceOver();
    void downloadFailed(const QString& error);
    void reportProgress(bool upload);
    void line(int text, const QString& p1 = QString(), const QString& p2 = QString());

    MXSession& m_session;
    Upload m_upload;
    Download m_download;
    FolderTransfers* m_folders = nullptr;
    std::optional<IncomingOffer> m_offer;
    std::unique_ptr<MxTimer> m_failureGrace;
    QString m_pendingFailure;
    QDateTime m_lastProgress[2];
    int m_lastPercent[2] = {-1, -1};
    qint64 m_lastResend = 0;
    StrangerBursts* m_strangers = nullptr;
    QString m_spaceWarned; // the folder the last offer was warned about
};

} // namespace mx
