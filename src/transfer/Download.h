#pragma once

#include "TcpFileReceiver.h"
#include "TransferProgress.h"
#include "common/Clock.h"
#include "keys/FileStream.h"

#include <QObject>
#include <memory>

namespace mx {

class LanguageTable;
class MXSession;
class NoLinkSaveFile;
struct Received;

// The receiving side of the one download a copy runs at a time: the file being written, its data
// channel (the listening TCP socket, or the blocks of block mode with their re-request timer) and
// what the download window shows. The file gets its name only when every byte has arrived: a
// cancelled or failed download leaves nothing behind. A folder transfer receives its files one
// after another through it.
class Download : public QObject {
    Q_OBJECT
public:
    enum class Mode { None, Tcp, Blocks };

    explicit Download(MXSession& session, QObject* parent = nullptr);
    ~Download() override;

    // Creates the file at path (written under a temporary name until complete), expects size
    // bytes from SenderIP and starts listening on listenPort. False with the reason on failure.
    // No link is followed at the name, nor below folder (the one the user chose; path's own
    // folder when empty).
    // With a file key the data comes sealed, over TCP only.
    bool beginFile(const QString& path, qint64 size, QString* error,
                   const QString& folder = QString(), const FileStream::FileKey* fileKey = nullptr);
    quint16 listeningPort() const { return m_tcp.port(); }
    // The current file comes sealed.
    bool fileSealed() const { return m_fileSealed; }

    void Recv_WANTUPLOADVIAUDP(const Received& r);
    void Recv_FILE(const Received& r);
    void Recv_SENDFILEOK(const Received& r);
    // Timer5: asks again for a block that is overdue.
    void Timer5Timer();

    // Drops the data channel and removes the unfinished file; the window state stays.
    void stopData();
    // The window closed: back to idle.
    void reset();
    void rateStep(const LanguageTable& language);

    bool Downloading = false;
    bool DirTransfer = false;
    bool windowOpen = false;
    QString SenderNick;
    QString SenderIP;        // the only address whose data is written
    QString SenderFirstNick; // his nick when the offer came (SenderNick follows renames)
    QString OwnNick;         // the own nick when the offer was accepted
    QString TargetDir;
    QString SavePath;             // the file being received
    QString caption;              // the file (or folder) name the window shows
    QString label1;               // the current file of a folder transfer, as the window shows it
    TransferProgress progress;    // fileDone = bytes written
    qint64 FileBytesReceived = 0; // block mode's counter (its last step overshoots the size)
    bool BlockOverdue = false;
    Mode mode = Mode::None;
    int gauge1 = 0;
    int gauge2 = 0;
    QString protocol = QStringLiteral("-");
    QString rateText;
    bool animating = false;
    quint16 listenPort = 22989;

    MxTimer& Timer5() { return *m_timer5; }

    // The time anything last arrived; the once-a-second check notes data that came since.
    qint64 lastActivityMs = 0;
    void touch();
    void noteProgress();

Q_SIGNALS:
    void changed();
    // The data of the current file began to flow (TCP connection or first block expected).
    void dataStarted();
    // The current file is complete and saved under its name.
    void fileReceived(const QString& path);
    void failed(const QString& error);
    void strangerRefused(const QString& address);

private:
    void switchToBlocks();
    // Blocks carry plain bytes: a sealed file never takes them.
    bool refuseBlocks();
    void finishFile();
    void updateGauges();
    // Why writing the file failed, a full disk in the user's language.
    QString fileError() const;

    MXSession& m_session;
    std::unique_ptr<NoLinkSaveFile> m_file;
    TcpFileReceiver m_tcp;
    std::unique_ptr<MxTimer> m_timer5;
    qint64 m_seenDone = -1; // bytes at the last noteProgress
    bool m_fileSealed = false;
};

} // namespace mx
