#pragma once

#include "TcpFileSender.h"
#include "TransferProgress.h"
#include "keys/FileStream.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace mx {

class LanguageTable;
class MXSession;
struct Received;

// The sending side of the one upload a copy runs at a time: the file being sent, its data
// channel (a TCP stream, or 450-byte blocks inside packets when no connection can be made) and
// what the upload window shows. A folder transfer sends its files one after another through it.
class Upload : public QObject {
    Q_OBJECT
public:
    enum class Mode { None, Tcp, Blocks };

    explicit Upload(MXSession& session, QObject* parent = nullptr);
    ~Upload() override;

    // Opens path for reading as the current file; sets FileSize (and TotalSize unless a folder
    // transfer set it). False with the reason when it cannot be opened.
    bool openFile(const QString& path, QString* error);
    // Streams the current file over TCP to address:port (after the receiver said yes), sealed
    // with fileKey while one is set.
    void startTcp(const QString& address, quint16 port);
    // The key the current file goes sealed with; none: it goes classic.
    std::shared_ptr<const FileStream::FileKey> fileKey;
    // Back to the start of the current file; false when it cannot be read again.
    bool rewind();
    // Falls back to blocks: tells the receiver, then sends the first block after 100 ms.
    void startBlocks();
    // The receiver asked for the block at an offset ("TSendFileMore").
    void Recv_SENDFILEMORE(const Received& r);
    // Block mode heard nothing for a while: the start packet and first block again while no
    // block was acknowledged (either may have been lost), else the last block.
    void resendBlock();
    // Drops the data channel and the file; the window state stays.
    void stopData();
    // The window closed: back to idle.
    void reset();

    // Bytes of the whole transfer that went out so far.
    qint64 position() const;

    // The time anything last moved (the offer, an answer, data); the once-a-second check
    // notes data that moved since.
    qint64 lastActivityMs = 0;
    void touch();
    void noteProgress();

    // State, read by the windows and the negotiation.
    bool Uploading = false; // an offer is out or an upload runs
    bool DirTransfer = false;
    bool ViaUDP = false;
    bool windowOpen = false;
    QString ReceiverNick;
    QString ReceiverIP;        // the address the offer went to and the answers must come from
    QString ReceiverFirstNick; // his nick when the offer went out (ReceiverNick follows renames)
    QString OwnNick;           // the own nick when the offer went out
    QString FilePath;
    QString BaseDir;
    QString caption; // the window's caption in a folder transfer (the folder's name)
    QString label1;  // the current file of a folder transfer, as the window shows it
    QStringList TransferQueue;
    TransferProgress progress; // fileSize = FileSize, totalSize = TotalSize
    qint64 SentBytes = 0;      // position at the last rate update
    Mode mode = Mode::None;
    int gauge1 = 0;
    int gauge2 = 0;
    QString protocol = QStringLiteral("-");
    QString rateText;
    bool animating = false;

    // The once-a-second step: rate and time left.
    void rateStep(const LanguageTable& language);

Q_SIGNALS:
    // Anything the window shows changed.
    void changed();
    // The data of the current file began to flow (TCP connected, or block mode chosen).
    void dataStarted();
    // Every byte of the current file reached the receiver.
    void fileSent();
    // The data channel failed; nothingSent when no byte of the file went out.
    void failed(const QString& error, bool nothingSent);

private:
    void sendBlock(qint64 offset, const QByteArray& offsetText);
    void setGauges(int file, int whole);

    MXSession& m_session;
    std::unique_ptr<QFile> m_file;
    TcpFileSender m_tcp;
    std::unique_ptr<MxTimer> m_firstBlock;
    qint64 m_filesDoneBefore = 0; // bytes of earlier files of a folder transfer
    qint64 m_seenPosition = -1;   // position at the last noteProgress
    bool m_blockAcked = false;    // the receiver asked for a block since block mode began
    qint64 m_lastOffset = 0;      // the last block sent, for resendBlock
    QByteArray m_lastOffsetText = "0";
};

} // namespace mx
