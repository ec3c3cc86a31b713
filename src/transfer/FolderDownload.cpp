/*
 * Receives a whole folder from one sender as a state machine: an offer moves Idle to Asking, the
 * user's answer to Accepted, and each announced file to Receiving and back to Accepted, until
 * dirOK completes it or a cancel, failure or refusal resets it. Sender packets count only in their
 * own state and only from the same nick and address. The host does the sending, the pane lines,
 * the question and the data transfer of each file. Every relative path goes through a guard bound
 * to the chosen folder, which checks it and creates its parent folders.
 */
#include "FolderDownload.h"

#include "NoLinkFile.h"

#include <QDir>
#include <cerrno>

namespace mx {

namespace {
// Language texts of the receiving side.
constexpr int TextFinished = 728; // names the folder, the sender and where it went
constexpr int TextCancelled = 105;
constexpr int TextSenderCancelled = 106;
constexpr int TextFileFailed = 351;
constexpr int TextReceiving = 149;
constexpr int TextBadOffer = 401;
constexpr int TextRefusedPath = 402;
constexpr int TextCannotWrite = 403;
constexpr int TextBadSize = 421;
constexpr int TextNoSpace = 633;
constexpr int TextLinkInTheWay = 636;
} // namespace

// Maps a path refusal to the language text that names the reason. None and NoLeadingSeparator
// share 410, and a value outside the switch also falls back to 410. A link reuses the text of the
// receiving side.
int RefusalText(PathRefusal refusal) {
    switch (refusal) {
    case PathRefusal::None:
    case PathRefusal::NoLeadingSeparator:
        return 410;
    case PathRefusal::AbsolutePath:
        return 411;
    case PathRefusal::UncPrefix:
        return 412;
    case PathRefusal::DriveLetter:
        return 413;
    case PathRefusal::DotComponent:
        return 414;
    case PathRefusal::EmptyComponent:
        return 415;
    case PathRefusal::DeviceName:
        return 416;
    case PathRefusal::InvalidCharacter:
        return 417;
    case PathRefusal::NameTooLong:
        return 418;
    case PathRefusal::OutsideFolder:
        return 419;
    case PathRefusal::NotAFolder:
        return 420;
    case PathRefusal::Link:
        return TextLinkInTheWay;
    }
    return 410;
}

void FolderDownload::offered(const QString& nick, const QString& address,
                             const QByteArray& totalSize, const QString& folderName) {
    // A running folder, or a single file in flight, gets the busy answer ("cannot receive") rather
    // than a refusal of the offer.
    if (active() || m_host.busyWithFile()) {
        m_host.send(FolderPackets::CannotReceiveFile(m_host.toWire(nick)));
        return;
    }
    // The name only proposes where to save, yet it must be one plain name all the same.
    const auto size = FolderPackets::ParseSize(totalSize);
    // The leading backslash makes the name parse as a relative path. Exactly one component must
    // result, so a name such as "a\b" is refused as a bad offer.
    const CheckedPath name = FolderPathGuard::parse(u'\\' + folderName, false, m_rules);
    if (!size || !name.ok() || name.components.size() != 1) {
        m_host.line(TextBadOffer, {folderName, nick});
        m_host.send(FolderPackets::SendFileNotAccept(m_host.toWire(nick)));
        return;
    }
    m_state = State::Asking;
    m_sender = m_firstSender = nick;
    m_address = address;
    m_folderName = folderName;
    m_totalSize = *size;
    m_bytesDone = m_bytesOfFile = 0;
    m_filesDone = 0;
    m_current.clear();
    // Each question gets a new number, so an answer that arrives after the offer was replaced or
    // ended is recognised as stale and dropped.
    const quint64 question = ++m_question;
    m_host.askFolder(folderName, nick,
                     [this, question](std::optional<QString> folder) { answer(question, folder); });
    m_host.changed();
}

void FolderDownload::answer(quint64 question, std::optional<QString> folder) {
    // Ignores a late answer: one for an older question, or one that comes when the state is no
    // longer Asking.
    if (question != m_question || m_state != State::Asking)
        return;
    const QByteArray sender = m_host.toWire(m_sender);
    if (!folder) {
        m_host.send(FolderPackets::SendFileNotAccept(sender));
        reset();
        return;
    }
    // The folder's name came from the sender: a link planted under that name in a shared
    // download folder must not steer the tree elsewhere.
    if (EntryAt(*folder) == EntryKind::Link) {
        m_host.line(TextCannotWrite, {*folder, m_host.text(TextLinkInTheWay)});
        m_host.send(FolderPackets::SendFileNotAccept(sender));
        reset();
        return;
    }
    // errno is read right after mkpath. When it is zero, the line names EACCES so that the reason
    // shown is never empty.
    if (!QDir().mkpath(*folder)) {
        m_host.line(TextCannotWrite, {*folder, SystemErrorText(errno ? errno : EACCES)});
        m_host.send(FolderPackets::SendFileNotAccept(sender));
        reset();
        return;
    }
    // From here on, every path the sender names is checked against this folder. No file packet is
    // handled before the guard exists.
    m_guard.emplace(*folder, m_rules);
    m_state = State::Accepted;
    m_host.line(TextReceiving, {m_sender});
    m_host.send(FolderPackets::SendDirAccept(sender));
    m_host.changed();
}

void FolderDownload::forceSendFile(const QString& nick, const QString& address,
                                   const QByteArray& size, const QString& relative) {
    // The announcement again while its data has not come: the answer was lost.
    if (m_state == State::Receiving && fromSender(nick, address) && relative == m_current &&
        m_bytesOfFile == 0) {
        m_host.send(FolderPackets::ForceSendFileAccept(m_host.toWire(m_sender)));
        return;
    }
    // A new file is taken only between files; an announcement while one is still Receiving is
    // ignored.
    if (m_state != State::Accepted || !fromSender(nick, address))
        return;
    // Once a file is announced, a later repeat of the last createFile no longer counts as a
    // duplicate.
    m_lastCreated.clear();
    const auto bytes = FolderPackets::ParseSize(size);
    if (!bytes) {
        abort(TextRefusedPath, {relative, m_sender, m_host.text(TextBadSize)});
        return;
    }
    const auto path = prepare(relative, false);
    if (!path)
        return;
    // Starts the data transfer into the checked local path. A non-empty string is the reason it
    // could not start.
    const QString error = m_host.receiveFile(path->localPath, *bytes);
    if (!error.isEmpty()) {
        abort(TextCannotWrite, {relative, error});
        return;
    }
    // The state becomes Receiving only after the receiver is up. Both fileProgress and
    // fileReceived act only in this state.
    m_state = State::Receiving;
    m_current = relative;
    m_fileSize = *bytes;
    m_bytesOfFile = 0;
    m_host.send(FolderPackets::ForceSendFileAccept(m_host.toWire(m_sender)));
    m_host.changed();
}

void FolderDownload::createFile(const QString& nick, const QString& address,
                                const QString& relative) {
    if (m_state != State::Accepted || !fromSender(nick, address))
        return;
    // A repeat of the entry just created gets its OK again without touching the disk, because the
    // first OK may have been lost.
    if (!m_lastCreated.isEmpty() && relative == m_lastCreated) {
        m_host.send(FolderPackets::CreateFileOK(m_host.toWire(m_sender)));
        return;
    }
    const auto path = prepare(relative, true);
    if (!path)
        return;
    // prepare already created the folders, so a folder entry needs nothing more. Only files raise
    // m_filesDone.
    if (!path->folderOnly) {
        // Creates the empty file through the parent components and the last name while refusing
        // links. Sync::Later leaves flushing to MakeDurable in dirOK.
        NoLinkSaveFile file(m_guard->chosenFolder(),
                            path->components.mid(0, path->components.size() - 1),
                            path->components.last(), true);
        if (!file.open(QIODevice::WriteOnly) || !file.commit(NoLinkSaveFile::Sync::Later)) {
            abort(TextCannotWrite,
                  {relative,
                   file.systemError() == ENOSPC ? m_host.text(TextNoSpace) : file.errorString()});
            return;
        }
        ++m_filesDone;
    }
    m_lastCreated = relative;
    m_host.send(FolderPackets::CreateFileOK(m_host.toWire(m_sender)));
    m_host.changed();
}

bool FolderDownload::dirOK(const QString& nick, const QString& address) {
    // Returns false only when the tree could not be made durable. A packet out of state or from
    // someone else changes nothing and returns true.
    if (m_state != State::Accepted || !fromSender(nick, address))
        return true;
    // The files were renamed into place unsynced: the whole tree reaches the disk at once here,
    // before the transfer counts as done.
    if (const int error = MakeDurable(targetFolder())) {
        // The sender has already finished, so no cancel goes back to it.
        end(TextCannotWrite,
            {targetFolder(), error == ENOSPC ? m_host.text(TextNoSpace) : SystemErrorText(error)},
            false);
        return false;
    }
    m_host.line(TextFinished, {m_folderName, m_sender, QDir::toNativeSeparators(targetFolder())});
    reset();
    return true;
}

void FolderDownload::senderCancelled(const QString& nick, const QString& address) {
    if (!fromSender(nick, address))
        return;
    // A cancel while the question is open also takes the question off the screen.
    if (m_state == State::Asking)
        m_host.dismissQuestion();
    m_host.stopReceiving();
    m_host.line(TextSenderCancelled, {nick});
    reset();
}

void FolderDownload::fileProgress(qint64 bytesOfFile) {
    if (m_state != State::Receiving)
        return;
    // Clamped to the announced size, so 5000 bytes reported for a 4096-byte file show as 4096.
    m_bytesOfFile = qBound<qint64>(0, bytesOfFile, m_fileSize);
    m_host.changed();
}

void FolderDownload::fileReceived() {
    if (m_state != State::Receiving)
        return;
    // Adds the announced size, not the last progress value, so the folder's total stays exact. The
    // state returns to Accepted for the next announcement.
    m_bytesDone += m_fileSize;
    m_bytesOfFile = 0;
    ++m_filesDone;
    m_current.clear();
    m_state = State::Accepted;
    m_host.changed();
}

void FolderDownload::fileFailed(const QString& error) {
    if (m_state != State::Receiving)
        return;
    // One failed file ends the whole folder and tells the sender.
    abort(TextFileFailed, {error});
}

void FolderDownload::cancel() {
    // Acts only once the folder was accepted; while Asking, this does nothing.
    if (m_state != State::Accepted && m_state != State::Receiving)
        return;
    m_host.line(TextCancelled, {});
    endFromHere();
}

void FolderDownload::senderRenamed(const QString& oldNick, const QString& newNick,
                                   const QString& address) {
    // The sender keeps matching under the new nick; m_firstSender keeps the nick the offer came
    // from.
    if (fromSender(oldNick, address))
        m_sender = newNick;
}

void FolderDownload::end(int text, const QStringList& args, bool tellSender) {
    if (!active())
        return;
    if (m_state == State::Asking)
        m_host.dismissQuestion();
    m_host.stopReceiving();
    // While Asking, nothing was accepted yet, so only the question is dismissed and no cancel
    // packet is sent.
    if (tellSender && m_state != State::Asking)
        m_host.send(FolderPackets::DownloadFileCancel(m_host.toWire(m_sender)));
    m_host.line(text, args);
    reset();
}

std::optional<CheckedPath> FolderDownload::prepare(const QString& relative, bool folderAllowed) {
    // prepare runs only in the Accepted state, after answer has created the guard.
    const CheckedPath path = m_guard->check(relative, folderAllowed);
    if (!path.ok()) {
        abort(TextRefusedPath, {relative, m_sender, m_host.text(RefusalText(path.refusal))});
        return std::nullopt;
    }
    const QString error = m_guard->createFolders(path);
    if (!error.isEmpty()) {
        abort(TextCannotWrite, {relative, error});
        return std::nullopt;
    }
    return path;
}

void FolderDownload::abort(int text, const QStringList& args) {
    m_host.line(text, args);
    endFromHere();
}

// Unlike end, this always sends the cancel to the sender.
void FolderDownload::endFromHere() {
    m_host.stopReceiving();
    m_host.send(FolderPackets::DownloadFileCancel(m_host.toWire(m_sender)));
    reset();
}

void FolderDownload::reset() {
    m_state = State::Idle;
    // Drops the chosen folder, so any path packet after the end finds no guard. The name, sender
    // and counts stay until the next offer overwrites them.
    m_guard.reset();
    m_current.clear();
    m_lastCreated.clear();
    m_host.changed();
}

} // namespace mx
