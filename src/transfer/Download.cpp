/*
 * Receives one file at a time, for a single download or for each file of a folder. beginFile opens
 * the save file under a temporary name and listens for the sender. The data then comes either over
 * TCP, whose receiver signals connected, progress, finished or failed, or as hex blocks in TFile
 * packets. Each block is written at the running offset and answered with TSendFileMore for the
 * next one, and Timer5 asks again for a block that does not come. finishFile commits the file
 * under its name and emits fileReceived. Any failure goes through stopData, which removes the
 * unfinished file, before failed is emitted.
 */
#include "Download.h"

#include "FileTransfers.h"
#include "NoLinkFile.h"
#include "TransferPackets.h"
#include "TransferText.h"
#include "TransferUnits.h"
#include "protocol/Dispatcher.h"
#include "protocol/Packet.h"
#include "protocol/TextHelpers.h"
#include "shell/MXSession.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace mx {

namespace {
// The language's words for a full disk.
constexpr int TextNoSpace = 633;
} // namespace

Download::Download(MXSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_timer5(session.clock().createTimer()) {
    // Timer5 runs only in block mode. A tick that finds BlockOverdue still set from the tick
    // before asks again, so one to two seconds without a block bring a re-request.
    m_timer5->setInterval(1000);
    connect(m_timer5.get(), &MxTimer::timeout, this, &Download::Timer5Timer);
    // Once TCP connects, the animation stays off within a folder transfer; block mode always turns
    // it on.
    connect(&m_tcp, &TcpFileReceiver::connected, this, [this] {
        mode = Mode::Tcp;
        protocol = QStringLiteral("TCP");
        animating = !DirTransfer;
        Q_EMIT changed();
        Q_EMIT dataStarted();
    });
    connect(&m_tcp, &TcpFileReceiver::progressed, this, &Download::updateGauges);
    connect(&m_tcp, &TcpFileReceiver::finished, this, &Download::finishFile);
    // The reason is read before stopData, which drops m_file and with it the file's system error.
    // A write error on the file therefore wins over the receiver's own message.
    connect(&m_tcp, &TcpFileReceiver::failed, this, [this](const QString& error) {
        const QString reason = m_file && m_file->systemError() ? fileError() : error;
        stopData();
        Q_EMIT failed(reason);
    });
    connect(&m_tcp, &TcpFileReceiver::strangerRefused, this, &Download::strangerRefused);
}

Download::~Download() = default;

bool Download::beginFile(const QString& path, qint64 size, QString* error, const QString& folder,
                         const FileStream::FileKey* fileKey) {
    // The listening socket stays for the next file of a folder.
    m_timer5->stop();
    m_tcp.dropConnection();
    m_file.reset();
    const QFileInfo info(path);
    QStringList below;
    // below holds the folders between folder and the file. For example, folder "/d/F" and path
    // "/d/F/a/b/x.txt" give "a/b/x.txt", which is split and stripped of the name to ["a", "b"].
    if (!folder.isEmpty()) {
        below = QDir(folder).relativeFilePath(path).split(u'/');
        below.removeLast();
    }
    // Within a folder transfer the folder's own name came from the sender: strict.
    auto file = std::make_unique<NoLinkSaveFile>(folder.isEmpty() ? info.absolutePath() : folder,
                                                 below, info.fileName(), !folder.isEmpty());
    // m_file holds the failed file only for a moment, so that fileError can read its error; it is
    // dropped again before returning.
    if (!file->open(QIODevice::WriteOnly)) {
        m_file = std::move(file);
        if (error)
            *error = fileError();
        m_file.reset();
        return false;
    }
    // When listening fails, the opened file never reaches m_file and goes with the local pointer;
    // error then carries the listener's reason.
    if (!m_tcp.listen(m_session.settings().IPAddress(), listenPort, error))
        return false;
    m_file = std::move(file);
    SavePath = path;
    progress.startFile(size);
    // Only a single file sets the total to its own size; within a folder the total is left as it
    // stands.
    if (!DirTransfer)
        progress.totalSize = size;
    FileBytesReceived = 0;
    mode = Mode::None;
    gauge1 = 0;
    // A key makes the file sealed: the TCP receiver gets an opener built from the key and the
    // size, and block mode is refused later.
    m_fileSealed = fileKey != nullptr;
    m_tcp.expect(SenderIP, m_file.get(), &progress,
                 fileKey ? std::make_unique<FileStream::Opener>(*fileKey, size) : nullptr);
    Downloading = true;
    // With -1, the first noteProgress counts even zero bytes written as fresh activity.
    m_seenDone = -1;
    touch();
    Q_EMIT changed();
    return true;
}

// Blocks are taken up only for the expected sender, on the own nick the offer was accepted under,
// before TCP has connected and while a file is open.
void Download::Recv_WANTUPLOADVIAUDP(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Payload, OwnNick) || !Downloading ||
        r.fromIP != SenderIP || mode != Mode::None || !m_file || refuseBlocks())
        return;
    switchToBlocks();
}

// A sealed file fails the download with TextSealedNoBlocks instead of switching to blocks; true
// tells the caller to stop.
bool Download::refuseBlocks() {
    if (!m_fileSealed)
        return false;
    stopData();
    Q_EMIT failed(m_session.language().LngToStr0(FileTransfers::TextSealedNoBlocks, 0));
    return true;
}

void Download::switchToBlocks() {
    // close, unlike the dropConnection of beginFile, also ends listening, so the TCP side takes no
    // more data once blocks run.
    m_tcp.close();
    touch();
    mode = Mode::Blocks;
    BlockOverdue = false;
    m_timer5->start();
    protocol = QStringLiteral("UDP");
    animating = true;
    Q_EMIT changed();
    Q_EMIT dataStarted();
}

void Download::Recv_FILE(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1, OwnNick) || !Downloading ||
        r.fromIP != SenderIP || !m_file)
        return;
    // The first block says block mode as well as "TWantUploadViaUDP" does, which may be lost.
    if (mode == Mode::None && !DirTransfer && r.packet.Param2 == "0") {
        if (refuseBlocks())
            return;
        switchToBlocks();
    }
    if (mode != Mode::Blocks)
        return;
    // Only the next block, with a count of 1 to 450, whole blocks before it, within the size.
    if (r.packet.Param2 != QByteArray::number(FileBytesReceived))
        return;
    const std::optional<qint64> count = TransferText::ParseCount(r.packet.Serial);
    if (!count || *count < 1 || *count > TransferText::BlockSize ||
        progress.fileDone != FileBytesReceived || progress.fileDone + *count > progress.fileSize)
        return;
    const std::optional<QByteArray> block = TransferText::HexToBlock(r.packet.Payload);
    if (!block)
        return;
    // The error is read before stopData drops the file.
    if (m_file->write(block->constData(), *count) != *count) {
        const QString error = fileError();
        stopData();
        Q_EMIT failed(error);
        return;
    }
    FileBytesReceived += TransferText::BlockSize;
    progress.fileDone += *count;
    progress.totalDone += TransferText::BlockSize;
    progress.tickBytes += TransferText::BlockSize;
    updateGauges();
    // The acknowledgement carries the new offset and asks the sender for the block that starts
    // there.
    TransferPackets::sendBlockPacket(m_session, SenderIP, "TSendFileMore", RandomInt(),
                                     m_session.wire(SenderNick),
                                     QByteArray::number(FileBytesReceived), Random3, Komunikat);
    BlockOverdue = false;
    touch();
}

void Download::Recv_SENDFILEOK(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1, OwnNick) || !Downloading ||
        mode != Mode::Blocks || r.fromIP != SenderIP || !m_file)
        return;
    // A sender that ends before fileDone reaches fileSize fails the download with both counts,
    // rather than having a short file saved.
    if (progress.fileDone != progress.fileSize) {
        stopData();
        Q_EMIT failed(QStringLiteral("the sender ended after %1 of %2 bytes")
                          .arg(progress.fileDone)
                          .arg(progress.fileSize));
        return;
    }
    finishFile();
}

void Download::Timer5Timer() {
    if (BlockOverdue)
        TransferPackets::sendBlockPacket(
            m_session, SenderIP, "TSendFileMore", RandomInt(), m_session.wire(SenderNick),
            QByteArray::number(FileBytesReceived), Random3, QByteArray());
    // Each accepted block in Recv_FILE clears this flag, so if it is still set at the next tick, a
    // whole interval passed without data.
    BlockOverdue = true;
}

void Download::finishFile() {
    m_timer5->stop();
    if (DirTransfer)
        m_tcp.dropConnection(); // the next file comes to the same listening socket
    else
        m_tcp.close();
    if (!m_file)
        return;
    // A single file is made durable before it gets its name; a folder's files all at once at its
    // end (FolderDownload), as a sync per small file would cost more than the file itself.
    const auto sync =
        DirTransfer ? NoLinkSaveFile::Sync::Later : NoLinkSaveFile::Sync::BeforeRename;
    // A failed commit is handled like a write error: the reason is taken first, then stopData
    // removes the temporary file.
    if (!m_file->commit(sync)) {
        const QString error = fileError();
        stopData();
        Q_EMIT failed(error);
        return;
    }
    m_file.reset();
    // Downloading turns false before fileReceived is emitted, so its handlers see the file as
    // finished.
    Downloading = false;
    animating = false;
    updateGauges();
    Q_EMIT fileReceived(SavePath);
}

void Download::touch() {
    lastActivityMs = m_session.clock().monotonicMs();
}

void Download::noteProgress() {
    // Only a change in bytes written counts as activity, so a connection kept open without data
    // still goes stale for the once-a-second check.
    if (progress.fileDone != m_seenDone) {
        m_seenDone = progress.fileDone;
        touch();
    }
}

QString Download::fileError() const {
    if (!m_file)
        return {};
    const int error = m_file->systemError();
    // A full disk and an exhausted quota both give the language's full-disk text; any other error
    // keeps the file's own message.
    if (error == ENOSPC || error == EDQUOT)
        return m_session.language().LngToStr0(TextNoSpace, 0);
    return m_file->errorString();
}

void Download::updateGauges() {
    const int file = progress.filePercent(), whole = progress.wholePercent();
    // changed fires only when one of the whole percentages moves, not on every chunk.
    if (file == gauge1 && whole == gauge2)
        return;
    gauge1 = file;
    gauge2 = whole;
    Q_EMIT changed();
}

void Download::stopData() {
    m_timer5->stop();
    m_tcp.close();
    if (m_file)
        m_file->cancelWriting();
    m_file.reset(); // without a commit the temporary file is removed
    animating = false;
}

void Download::reset() {
    // SenderNick, SenderIP, TargetDir and SavePath are not cleared here.
    stopData();
    Downloading = DirTransfer = m_fileSealed = false;
    windowOpen = false;
    SenderFirstNick.clear();
    OwnNick.clear();
    progress = TransferProgress{};
    FileBytesReceived = 0;
    BlockOverdue = false;
    mode = Mode::None;
    gauge1 = gauge2 = 0;
    protocol = QStringLiteral("-");
    rateText.clear();
    caption.clear();
    label1.clear();
    Q_EMIT changed();
}

void Download::rateStep(const LanguageTable& language) {
    // Nothing is shown until the window is open and a total is known. tickBytes is taken and
    // zeroed on each call, so each step rates the bytes moved since the previous step against the
    // bytes that remain.
    if (!windowOpen || !Downloading || progress.totalSize <= 0)
        return;
    const qint64 moved = std::exchange(progress.tickBytes, 0);
    if (const auto line =
            TransferUnits::RateLine(moved, progress.totalSize - progress.totalDone, language)) {
        // When RateLine gives nothing, the previous text stays.
        rateText = *line;
        Q_EMIT changed();
    }
}

} // namespace mx
