/*
 * Runs the sending side of a folder transfer as a state machine. offer fills the queue from the
 * walk and sends the request, and accepted starts sendNext, which takes entries off the queue one
 * at a time. Folder-only entries and empty files go out as a create packet and move on at
 * createdOK. Other files are announced with a force-send, streamed by the host after fileAccepted,
 * and move on at fileSent. When the queue runs out, finish sends the closing packet; every
 * refusal, cancel, failure and end passes through reset, which returns to Idle and clears the
 * queue.
 */
#include "FolderUpload.h"

#include <QFile>
#include <QFileInfo>

namespace mx {

namespace {
// Language texts of the sending side.
constexpr int TextWaiting = 99;
constexpr int TextDeclined = 100;
constexpr int TextBusy = 101;
constexpr int TextAccepted = 102;
constexpr int TextSent = 729; // names the folder and the receiver
constexpr int TextCancelled = 105;
constexpr int TextReceiverCancelled = 106;
constexpr int TextConnectionError = 111;
constexpr int TextVanished = 400;
} // namespace

QString FolderUpload::currentFile() const {
    return m_state == State::Announced || m_state == State::Creating || m_state == State::Streaming
               ? m_current.relative
               : QString();
}

bool FolderUpload::offer(const QString& receiver, FolderWalk walk) {
    if (active())
        return false;
    m_walk = std::move(walk);
    // Both nicks start out equal; receiverRenamed changes only m_receiver, so packets still
    // arriving under the nick the offer went to are taken as well.
    m_receiver = m_firstReceiver = receiver;
    m_address.clear();
    m_bytesDone = 0;
    m_bytesOfFile = 0;
    m_filesDone = 0;
    m_files = 0;
    // Only real files count, so a queue of three files and one empty folder gives m_files 3 for
    // four entries.
    for (const QueuedEntry& entry : m_walk.queue)
        m_files += entry.folderOnly ? 0 : 1;
    m_state = State::Offered;
    m_host.line(TextWaiting, {receiver});
    m_host.send(FolderPackets::SendDirRequest(m_host.toWire(receiver), m_walk.totalSize,
                                              m_host.toWire(m_walk.folderName)));
    m_host.changed();
    return true;
}

void FolderUpload::accepted(const QString& nick, const QString& address) {
    if (m_state != State::Offered || !fromReceiver(nick))
        return;
    // The address is fixed from here on; fileAccepted and createdOK ignore answers from any other
    // address.
    m_address = address;
    m_host.line(TextAccepted, {nick});
    sendNext();
}

void FolderUpload::refused(const QString& nick, bool busy) {
    if (m_state != State::Offered || !fromReceiver(nick))
        return;
    m_host.line(busy ? TextBusy : TextDeclined, {nick});
    reset();
}

void FolderUpload::receiverCancelled(const QString& nick) {
    // Also before the first file: the receiver may give up while the offer is still out.
    if (!fromReceiver(nick))
        return;
    m_host.stopStream();
    m_host.line(TextReceiverCancelled, {nick});
    reset();
}

void FolderUpload::fileAccepted(const QString& nick, const QString& address) {
    if (m_state != State::Announced || !fromReceiver(nick) || address != m_address)
        return;
    m_state = State::Streaming;
    // Each file's progress starts again at zero; bytesDone adds it to the sum of the files already
    // finished.
    m_bytesOfFile = 0;
    m_host.streamFile(m_address, m_current);
    m_host.changed();
}

void FolderUpload::createdOK(const QString& nick, const QString& address) {
    if (m_state != State::Creating || !fromReceiver(nick) || address != m_address)
        return;
    // Zero-byte files also pass through Creating and count as done here, while folder-only entries
    // do not, which keeps filesDone in step with m_files.
    if (!m_current.folderOnly)
        ++m_filesDone;
    sendNext();
}

void FolderUpload::fileProgress(qint64 bytesOfFile) {
    if (m_state != State::Streaming)
        return;
    // Clamped to the size taken when the file was announced, so a report of 1200 for a 1000-byte
    // file counts as 1000, and a negative one counts as 0.
    m_bytesOfFile = qBound<qint64>(0, bytesOfFile, m_current.size);
    m_host.changed();
}

void FolderUpload::fileSent() {
    if (m_state != State::Streaming)
        return;
    // Adds the size measured at announcement, not the number of bytes the stream reported.
    m_bytesDone += m_current.size;
    m_bytesOfFile = 0;
    ++m_filesDone;
    sendNext();
}

void FolderUpload::fileFailed() {
    // A failure is acted on only while a file is announced or streaming; the receiver learns of it
    // through the cancel packet.
    if (m_state != State::Streaming && m_state != State::Announced)
        return;
    m_host.line(TextConnectionError, {});
    m_host.stopStream();
    m_host.send(FolderPackets::UploadFileCancel(m_host.toWire(m_receiver)));
    reset();
}

void FolderUpload::cancel() {
    if (!active())
        return;
    m_host.stopStream();
    m_host.send(FolderPackets::UploadFileCancel(m_host.toWire(m_receiver)));
    m_host.line(TextCancelled, {});
    reset();
}

void FolderUpload::receiverRenamed(const QString& oldNick, const QString& newNick) {
    if (fromReceiver(oldNick))
        m_receiver = newNick;
}

// Unlike cancel, the caller chooses the chat line and whether the receiver is sent the cancel
// packet.
void FolderUpload::end(int text, const QStringList& args, bool tellReceiver) {
    if (!active())
        return;
    m_host.stopStream();
    if (tellReceiver)
        m_host.send(FolderPackets::UploadFileCancel(m_host.toWire(m_receiver)));
    m_host.line(text, args);
    reset();
}

// Repeats the packet of the current entry without changing state; in any other state nothing is
// sent.
void FolderUpload::resend() {
    const QByteArray receiver = m_host.toWire(m_receiver);
    const QByteArray relative = m_host.toWire(m_current.relative);
    if (m_state == State::Creating)
        m_host.send(FolderPackets::CreateFile(receiver, relative));
    else if (m_state == State::Announced)
        m_host.send(FolderPackets::ForceSendFile(receiver, m_current.size, relative));
}

void FolderUpload::sendNext() {
    // Entries that can no longer be opened are reported and passed over by continue, so the loop
    // runs until one entry is announced or the queue is empty.
    while (!m_walk.queue.isEmpty()) {
        m_current = m_walk.queue.takeFirst();
        const QByteArray receiver = m_host.toWire(m_receiver);
        const QByteArray relative = m_host.toWire(m_current.relative);
        if (m_current.folderOnly) {
            m_state = State::Creating;
            m_host.send(FolderPackets::CreateFile(receiver, relative));
            m_host.changed();
            return;
        }
        // The file may have changed or gone since the walk: its size is taken now.
        QFile file(m_current.localPath);
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
            m_host.line(TextVanished, {m_current.relative});
            continue;
        }
        m_current.size = file.size();
        // A file of zero bytes has nothing to stream, so it is created like a folder and waits for
        // createdOK instead of fileAccepted.
        if (m_current.size == 0) {
            m_state = State::Creating;
            m_host.send(FolderPackets::CreateFile(receiver, relative));
        } else {
            m_state = State::Announced;
            m_host.send(FolderPackets::ForceSendFile(receiver, m_current.size, relative));
        }
        m_host.changed();
        return;
    }
    // Also reached when every remaining file has vanished, so such a folder still ends with the
    // sent line.
    finish();
}

void FolderUpload::finish() {
    m_host.send(FolderPackets::SendDirOK(m_host.toWire(m_receiver)));
    m_host.line(TextSent, {m_walk.folderName, m_receiver});
    reset();
}

// The counters, the receiver and the folder name are left as they are, so the host can still read
// them after the end; only offer clears them.
void FolderUpload::reset() {
    m_state = State::Idle;
    m_walk.queue.clear();
    m_current = {};
    m_host.changed();
}

} // namespace mx
