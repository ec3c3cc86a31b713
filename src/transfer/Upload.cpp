/*
 * Holds the open file of an upload and drives one of two data channels: m_tcp, whose signals set
 * the gauges and end the file, or block mode, where each acknowledgement names the next offset and
 * sendBlock reads up to 450 bytes, advances progress and sends them to the receiver's address
 * alone. openFile has to come first, because startTcp, startBlocks and the block handlers do
 * nothing without an open file. stopData drops the file and the channel, while reset also clears
 * the window state. rateStep and noteProgress read position(), which comes from m_tcp's written
 * bytes in TCP mode and from progress otherwise.
 */
#include "Upload.h"

#include "TransferPackets.h"
#include "TransferText.h"
#include "TransferUnits.h"
#include "protocol/Dispatcher.h"
#include "protocol/Packet.h"
#include "shell/MXSession.h"

namespace mx {

Upload::Upload(MXSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_tcp(session.clock()),
      m_firstBlock(session.clock().createTimer()) {
    m_firstBlock->setSingleShot(true);
    m_firstBlock->setInterval(100);
    // The guard skips the first block when the upload ended or left block mode during the 100 ms.
    connect(m_firstBlock.get(), &MxTimer::timeout, this, [this] {
        if (Uploading && ViaUDP && m_file)
            sendBlock(0, "0");
    });
    connect(&m_tcp, &TcpFileSender::connected, this, [this] {
        protocol = QStringLiteral("TCP");
        animating = !DirTransfer;
        Q_EMIT changed();
        Q_EMIT dataStarted();
    });
    connect(&m_tcp, &TcpFileSender::percentages, this, &Upload::setGauges);
    connect(&m_tcp, &TcpFileSender::sent, this, [this] {
        progress.fileDone = progress.fileSize;
        // stopData closes the file, so the next file of a folder transfer needs a fresh openFile.
        stopData();
        Q_EMIT fileSent();
    });
    // The file stays open: with nothing sent, blocks may carry it instead.
    connect(&m_tcp, &TcpFileSender::failed, this, [this](const QString& error, bool nothingSent) {
        animating = false;
        Q_EMIT failed(error, nothingSent);
    });
}

Upload::~Upload() = default;

bool Upload::openFile(const QString& path, QString* error) {
    // Any earlier file and channel are dropped before the new file is opened.
    stopData();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    // The finished file's size moves into the earlier-files count. Example: files of 1000 and 500
    // bytes; opening the second sets m_filesDoneBefore to 1000, so totalDone becomes 1000 plus
    // that file's progress. After reset fileSize is 0, so nothing is added.
    if (progress.fileSize > 0)
        m_filesDoneBefore += progress.fileSize;
    FilePath = path;
    progress.startFile(file->size());
    // A single file is its own total, and no earlier bytes count.
    if (!DirTransfer) {
        progress.totalSize = progress.fileSize;
        m_filesDoneBefore = 0;
    }
    m_file = std::move(file);
    return true;
}

void Upload::startTcp(const QString& address, quint16 port) {
    if (!m_file)
        return;
    touch();
    mode = Mode::Tcp;
    m_tcp.start(m_file.get(), progress.fileSize, address, port, m_session.settings().IPAddress(),
                fileKey ? std::make_unique<FileStream::Sealer>(*fileKey) : nullptr);
}

bool Upload::rewind() {
    return m_file && m_file->seek(0);
}

void Upload::startBlocks() {
    if (!m_file)
        return;
    mode = Mode::Blocks;
    ViaUDP = true;
    m_blockAcked = false;
    m_lastOffset = 0;
    m_lastOffsetText = "0";
    touch();
    protocol = QStringLiteral("UDP");
    animating = true;
    TransferPackets::send(m_session, "TWantUploadViaUDP", Random1, Random2, Random3,
                          m_session.wire(ReceiverNick));
    m_firstBlock->start();
    Q_EMIT changed();
    Q_EMIT dataStarted();
}

void Upload::Recv_SENDFILEMORE(const Received& r) {
    // Only the receiver's address and a Param1 naming the own nick (now or at the offer) are
    // accepted.
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1, OwnNick) || !Uploading ||
        !ViaUDP || !m_file || r.fromIP != ReceiverIP)
        return;
    const std::optional<qint64> offset = TransferText::ParseCount(r.packet.Param2);
    if (!offset)
        return;
    m_blockAcked = true;
    touch();
    // An offset at or past the end means the receiver holds every byte, so TSendFileOK closes the
    // file instead of sending another block.
    if (*offset >= progress.fileSize) {
        TransferPackets::send(m_session, "TSendFileOK", m_session.wire(ReceiverNick), Random2,
                              Random3, QByteArray());
        progress.fileDone = progress.fileSize;
        stopData();
        Q_EMIT fileSent();
        return;
    }
    // The receiver's own offset text goes back unchanged in the TFile packet, so an offset like
    // "0450" is echoed as sent.
    sendBlock(*offset, r.packet.Param2);
}

void Upload::resendBlock() {
    if (!Uploading || !ViaUDP || !m_file)
        return;
    // Until a first request arrives, the start packet may be the one that was lost, so it goes
    // again before the block.
    if (!m_blockAcked)
        TransferPackets::send(m_session, "TWantUploadViaUDP", Random1, Random2, Random3,
                              m_session.wire(ReceiverNick));
    sendBlock(m_lastOffset, m_lastOffsetText);
}

void Upload::touch() {
    lastActivityMs = m_session.clock().monotonicMs();
}

void Upload::noteProgress() {
    // Adding gauge1 makes a change of either the byte position or the file percentage count as
    // movement.
    const qint64 now = position() + gauge1;
    if (now != m_seenPosition) {
        m_seenPosition = now;
        touch();
    }
}

void Upload::sendBlock(qint64 offset, const QByteArray& offsetText) {
    m_lastOffset = offset;
    m_lastOffsetText = offsetText;
    if (!m_file->seek(offset)) {
        stopData();
        Q_EMIT failed(m_file ? m_file->errorString() : QString(), false);
        return;
    }
    const QByteArray block = m_file->read(TransferText::BlockSize);
    if (block.isEmpty()) {
        // The error text is read before stopData, which drops the file it comes from.
        const QString error = m_file->errorString();
        stopData();
        Q_EMIT failed(error, false);
        return;
    }
    const qint64 before = progress.fileDone;
    // fileDone is set from the offset instead of added to, so a repeated request does not count
    // twice. Example: a 450-byte block at offset 900 gives 1350; the same block again leaves 1350,
    // and tickBytes grows by 0.
    progress.fileDone = offset + block.size();
    progress.totalDone = m_filesDoneBefore + progress.fileDone;
    progress.tickBytes += qMax<qint64>(0, progress.fileDone - before);
    TransferPackets::sendBlockPacket(m_session, ReceiverIP, "TFile",
                                     QByteArray::number(block.size()), m_session.wire(ReceiverNick),
                                     offsetText, Random3, TransferText::BlockToHex(block));
    setGauges(progress.filePercent(), progress.wholePercent());
}

void Upload::setGauges(int file, int whole) {
    file = qBound(0, file, 100);
    whole = qBound(0, whole, 100);
    // For a single file the whole-transfer gauge is neither compared nor stored.
    if (file == gauge1 && (whole == gauge2 || !DirTransfer))
        return;
    gauge1 = file;
    if (DirTransfer)
        gauge2 = whole;
    Q_EMIT changed();
}

qint64 Upload::position() const {
    if (mode == Mode::Tcp)
        return m_filesDoneBefore + m_tcp.written();
    return progress.totalDone;
}

void Upload::rateStep(const LanguageTable& language) {
    if (!windowOpen || !Uploading || progress.totalSize <= 0)
        return;
    const qint64 now = position();
    // In TCP mode nothing else advances totalDone, so it is copied from position() here.
    if (mode == Mode::Tcp)
        progress.totalDone = now;
    // The bytes since the last step: SentBytes 200 000 and now 350 000 give 150 000. When moved is
    // 0 or less RateLine returns nothing and the old rate text stays.
    const qint64 moved = now - SentBytes;
    SentBytes = now;
    if (const auto line = TransferUnits::RateLine(moved, progress.totalSize - now, language)) {
        rateText = *line;
        Q_EMIT changed();
    }
}

void Upload::stopData() {
    m_firstBlock->stop();
    m_tcp.abort();
    m_file.reset();
    animating = false;
}

void Upload::reset() {
    stopData();
    Uploading = DirTransfer = ViaUDP = false;
    fileKey.reset();
    windowOpen = false;
    TransferQueue.clear();
    progress = TransferProgress{};
    SentBytes = 0;
    m_filesDoneBefore = 0;
    m_seenPosition = -1;
    m_blockAcked = false;
    ReceiverFirstNick.clear();
    OwnNick.clear();
    mode = Mode::None;
    gauge1 = gauge2 = 0;
    protocol = QStringLiteral("-");
    rateText.clear();
    caption.clear();
    label1.clear();
    Q_EMIT changed();
}

} // namespace mx
