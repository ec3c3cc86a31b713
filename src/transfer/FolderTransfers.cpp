/*
 * Connects the folder upload and download state machines to the session. It serves as the Host of
 * both sides, registers the handlers for each folder packet, and turns their state into window
 * fields and reported TransferEvents. Each call into FolderUpload or FolderDownload that may end a
 * transfer goes through step. step notices the change from active to idle, reports the end once
 * and resets the matching Upload or Download object. Sealing is decided per transfer: offers and
 * file announcements may travel as sealed packets, and the key announced for a received file is
 * handed to receiveFile only during the call that announces it.
 */
#include "FolderTransfers.h"

#include "FileTransfers.h"
#include "TransferPackets.h"
#include "protocol/Dispatcher.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

#include <QDir>
#include <QFileInfo>

namespace mx {
using namespace Qt::StringLiterals;

namespace {

// Language texts of the offer and the windows.
constexpr int TextUploadRunning = 51;
constexpr int TextSending = 97;
constexpr int TextReceiving = 98;
constexpr int TextNotInList = 357;
constexpr int TextNotSent = 404;
constexpr int TextUnreadableFolder = 405;
constexpr int TextNameNotCarried = 406;
constexpr int TextClassicInSealed = 797;
constexpr int TextSealingLost = 799;

// A value outside the listed reasons falls back to the unreadable text.
int SkipText(SkipReason reason) {
    switch (reason) {
    case SkipReason::Unreadable:
        return 425;
    case SkipReason::LinkOutside:
        return 426;
    case SkipReason::LinkLoop:
        return 427;
    case SkipReason::NotRegularFile:
        return 428;
    case SkipReason::NotEncodable:
        return 429;
    case SkipReason::BackslashInName:
        return 430;
    }
    return 425;
}

// "\sub\b.txt" as a user reads it here: "sub/b.txt".
QString Readable(const QString& relative) {
    // Both separators become "/" and all leading ones are dropped, so "\\a\b" reads "a/b".
    QString path = relative;
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

// The current file's name as the window's label shows it, "-" between files.
QString FileLabel(const QString& relative) {
    // The part after the last backslash. An empty current file, or a path ending in "\", gives
    // "-".
    const QString name = relative.section(u'\\', -1);
    return name.isEmpty() ? QStringLiteral("-") : name;
}

// The upload or download window in its folder layout.
template <typename Window>
void ShowFolder(Window& window, const QString& label1, qint64 totalSize,
                const QString& folderName) {
    // Both the window and its progress record carry the folder flag. changed is emitted once,
    // after every field is set.
    window.DirTransfer = true;
    window.progress.dirTransfer = true;
    window.progress.totalSize = totalSize;
    window.windowOpen = true;
    window.caption = folderName;
    window.label1 = label1;
    Q_EMIT window.changed();
}

} // namespace

// The two casts choose which Host interface each side's machine gets from this object.
FolderTransfers::FolderTransfers(MXSession& session, FileTransfers& transfers)
    : QObject(&transfers), m_session(session), m_transfers(transfers),
      m_upload(static_cast<FolderUpload::Host&>(*this)),
      m_download(static_cast<FolderDownload::Host&>(*this)) {
    registerHandlers();
    Upload& up = transfers.upload();
    // Only a file sent while streaming belongs to the folder. Uploading is cleared before the
    // step, so the window no longer counts as busy with a file when the upload moves on or ends.
    connect(&up, &Upload::fileSent, this, [this] {
        if (m_upload.state() != FolderUpload::State::Streaming)
            return;
        m_transfers.upload().Uploading = false;
        step(Side::Up, u"done"_s, [this] { m_upload.fileSent(); });
    });
    Download& down = transfers.download();
    connect(&down, &Download::fileReceived, this, [this] {
        if (m_download.state() == FolderDownload::State::Receiving)
            m_download.fileReceived();
    });
}

void FolderTransfers::registerHandlers() {
    // Drops packets not addressed to the own nick and hands each handler the sender's nick decoded
    // from the packet.
    const auto onSender = [this](const QString& type, auto handler) {
        m_session.onPacket(type, [this, handler](const Received& r) {
            if (forOwnNick(r))
                handler(m_session.args().Nick(r), r);
        });
    };
    onSender(u"TSendDirRequest"_s, [this](const QString& nick, const Received& r) {
        // A plain offer clears the sealed flag and a sealed one sets it. askFolder then latches
        // the flag into m_downloadSealed for the whole transfer.
        m_offerSealed = false;
        m_download.offered(nick, r.fromIP, r.packet.Param2,
                           m_session.args().Text(r.packet.Payload));
    });
    onSender(QLatin1String(FileTransfers::SealedDirRequest), [this](const QString& nick,
                                                                    const Received& r) {
        const std::optional<SealedOffer> offer = m_transfers.openOffer(nick, r.packet.Payload);
        // A sealed packet carrying a file key is a file announcement, not a folder offer, so it is
        // ignored here, as is one that cannot be opened.
        if (!offer || offer->key)
            return;
        m_offerSealed = true;
        m_download.offered(nick, r.fromIP, QByteArray::number(offer->size), offer->name);
    });
    onSender(u"TForceSendFile"_s, [this](const QString& nick, const Received& r) {
        // A classic file inside a sealed folder would travel readable: the transfer stops.
        if (m_downloadSealed && m_download.isSender(nick, r.fromIP)) {
            downloadFailed(m_session.language().LngToStr1(TextClassicInSealed, 0, nick));
            return;
        }
        const QString relative = m_session.args().Text(r.packet.Payload);
        // A path refused inside forceSendFile ends the download, and step reports that end as
        // failed.
        step(Side::Down, u"failed"_s,
             [&] { m_download.forceSendFile(nick, r.fromIP, r.packet.Param2, relative); });
    });
    onSender(QLatin1String(FileTransfers::SealedForceSendFile), [this](const QString& nick,
                                                                       const Received& r) {
        if (!m_downloadSealed || !m_download.active())
            return;
        const std::optional<SealedOffer> file = m_transfers.openOffer(nick, r.packet.Payload);
        if (!file || !file->key)
            return;
        // The raw key is valid only while this step runs, because file keeps it alive until the
        // handler returns. receiveFile, called from inside forceSendFile, passes it to beginFile.
        // Clearing it afterwards stops a later announcement from reusing it.
        m_announcedKey = file->key.get();
        step(Side::Down, u"failed"_s, [&] {
            m_download.forceSendFile(nick, r.fromIP, QByteArray::number(file->size), file->name);
        });
        m_announcedKey = nullptr;
    });
    onSender(u"TCreateFile"_s, [this](const QString& nick, const Received& r) {
        const QString relative = m_session.args().Text(r.packet.Payload);
        step(Side::Down, u"failed"_s, [&] { m_download.createFile(nick, r.fromIP, relative); });
    });
    onSender(u"TSendDirOK"_s, [this](const QString& nick, const Received& r) {
        // step keeps a reference to action, so when dirOK returns false the end is reported as
        // "failed", with the last chat line as its error, instead of "done".
        QString action = u"done"_s;
        step(Side::Down, action, [&] {
            if (!m_download.dirOK(nick, r.fromIP))
                action = u"failed"_s;
        });
    });

    // Only packets from the current upload's receiver address, and addressed to the own nick,
    // reach these handlers.
    const auto onReceiver = [this](const QString& type, auto handler) {
        m_session.onPacket(type, [this, handler](const Received& r) {
            if (fromReceiver(r))
                handler(m_session.args().Nick(r), r.fromIP);
        });
    };
    onReceiver(u"TSendDirAccept"_s, [this](const QString& nick, const QString& ip) {
        // "accepted" is reported only on the change out of Offered while the upload still runs. A
        // repeated accept, or one that ends the upload, reports nothing here.
        const bool offered = m_upload.state() == FolderUpload::State::Offered;
        step(Side::Up, u"done"_s, [&] { m_upload.accepted(nick, ip); });
        if (offered && m_upload.state() != FolderUpload::State::Offered && m_upload.active())
            m_transfers.report(uploadEvent(u"accepted"_s));
    });
    onReceiver(u"TForceSendFileAccept"_s, [this](const QString& nick, const QString& ip) {
        // streamFile, called from inside fileAccepted, leaves an open failure here. uploadFailed
        // runs only after that step returns, so the failure gets its own step and report.
        m_streamError.clear();
        step(Side::Up, u"failed"_s, [&] { m_upload.fileAccepted(nick, ip); });
        if (!m_streamError.isEmpty())
            uploadFailed(std::exchange(m_streamError, QString()));
    });
    onReceiver(u"TCreateFileOK"_s, [this](const QString& nick, const QString& ip) {
        step(Side::Up, u"done"_s, [&] { m_upload.createdOK(nick, ip); });
    });
}

bool FolderTransfers::forOwnNick(const Received& r) const {
    // The own nick when a running transfer began counts as well as the one now.
    const QString upNick = m_upload.active() ? m_transfers.upload().OwnNick : QString();
    const QString downNick = m_download.active() ? m_transfers.download().OwnNick : QString();
    return TransferPackets::forOwnNick(m_session, r.packet.Param1, upNick) ||
           TransferPackets::forOwnNick(m_session, r.packet.Param1, downNick);
}

bool FolderTransfers::fromReceiver(const Received& r) const {
    return m_upload.active() && forOwnNick(r) && r.fromIP == m_transfers.upload().ReceiverIP;
}

// Each refusal below returns false before any transfer field is touched. The order is: server
// mode, a running upload, a nick not in the list, a relayed user, a key change, an unreadable
// folder, then a folder name the code page cannot carry.
bool FolderTransfers::sendFolder(const QString& nick, const QString& folder) {
    const LanguageTable& lng = m_session.language();
    if (m_transfers.refusedInServerMode())
        return false;
    const Upload& up = m_transfers.upload();
    if (up.Uploading || up.windowOpen || m_upload.active()) {
        m_session.frontEnd().showError(lng.LngToStr0(TextUploadRunning, 0));
        return false;
    }
    const int row = m_session.users().LVFindItem(nick);
    if (row < 0) {
        m_session.frontEnd().showError(lng.LngToStr1(TextNotInList, 0, nick));
        return false;
    }
    if (m_session.users().row(row).ClientType == ClientViaServer) {
        // Reached through a relay, which carries no files.
        m_session.frontEnd().showError(lng.LngToStr1(949, 0, nick));
        return false;
    }
    if (m_transfers.keyChangeHolds(m_session.users().row(row).Nick))
        return false;
    FolderWalk walk = FolderWalk::walk(folder, m_session.wireText());
    if (!walk.readable) {
        m_session.frontEnd().showError(lng.LngToStr1(TextUnreadableFolder, 0, folder));
        return false;
    }
    if (!m_session.wireCarries(walk.folderName)) {
        m_session.frontEnd().showError(
            lng.LngToStr2(TextNameNotCarried, 0, walk.folderName, m_session.settings().CodePage()));
        return false;
    }
    // Skipped entries are only listed in the chat, and the folder is still offered without them.
    for (const SkippedEntry& skipped : walk.skipped)
        line(TextNotSent, {Readable(skipped.relative), text(SkipText(skipped.reason))});
    const TUserRow& user = m_session.users().row(row);
    Upload& upload = m_transfers.upload();
    upload.ReceiverNick = upload.ReceiverFirstNick = user.Nick;
    upload.ReceiverIP = user.IP;
    upload.OwnNick = m_session.settings().Nick();
    upload.BaseDir = folder;
    upload.ViaUDP = false;
    // The upload's file counter restarts, so the first changed of this transfer reports progress
    // once a file is done.
    m_reportedFiles[0] = 0;
    m_uploadSealed = m_transfers.sealsFilesFor(user.Nick);
    m_uploadKey.reset();
    m_uploadKeyFor.clear();
    if (!m_upload.offer(user.Nick, std::move(walk)))
        return false;
    m_transfers.report(uploadEvent(u"offered"_s));
    return true;
}

FileTransfers::AcceptResult FolderTransfers::acceptOffer(const QString& folder, bool replace) {
    using Result = FileTransfers::AcceptResult;
    if (!m_offer)
        return Result::NoOffer;
    const QDir::Filters anything =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Hidden and system entries count, so a folder holding only a hidden file still answers Exists
    // unless replace is set.
    if (!replace && QFileInfo(folder).isDir() && !QDir(folder).isEmpty(anything))
        return Result::Exists;
    m_transfers.warnIfNoSpace(m_offer->nick, m_offer->size, folder, false);
    // The offer and the answer are cleared before the answer runs, so a call back into
    // dismissQuestion or askFolder meanwhile sees no stale offer. A folder that cannot be used
    // ends the download inside the step, and the call then returns Failed.
    m_offer.reset();
    const Answer answer = std::exchange(m_answer, {});
    step(Side::Down, u"failed"_s, [&] { answer(folder); });
    if (!m_download.active())
        return Result::Failed;
    m_transfers.report(downloadEvent(u"accepted"_s));
    return Result::Accepted;
}

void FolderTransfers::refuseOffer() {
    if (!m_offer)
        return;
    // The event is built before the reset, because downloadEvent takes nick, address, name and
    // size from m_offer while one is pending.
    const TransferEvent event = downloadEvent(u"refused"_s);
    m_offer.reset();
    const Answer answer = std::exchange(m_answer, {});
    answer(std::nullopt);
    m_transfers.report(event);
}

void FolderTransfers::cancelUpload() {
    step(Side::Up, u"cancelled"_s, [this] { m_upload.cancel(); });
}

void FolderTransfers::cancelDownload() {
    step(Side::Down, u"cancelled"_s, [this] { m_download.cancel(); });
}

// A packet not from the receiver is handled here only when no folder upload runs. The return is
// false only when no folder upload is active.
bool FolderTransfers::refused(const Received& r, bool busy) {
    if (!fromReceiver(r))
        return m_upload.active();
    const QString nick = m_session.args().Nick(r);
    step(Side::Up, busy ? u"busy"_s : u"refused"_s, [&] { m_upload.refused(nick, busy); });
    return true;
}

bool FolderTransfers::receiverCancelled(const Received& r) {
    if (!fromReceiver(r))
        return m_upload.active();
    const QString nick = m_session.args().Nick(r);
    step(Side::Up, u"cancelled"_s, [&] { m_upload.receiverCancelled(nick); });
    return true;
}

bool FolderTransfers::senderCancelled(const Received& r) {
    // The same rule as for the receiver: false only when no folder download is active.
    if (!m_download.active() || !forOwnNick(r))
        return m_download.active();
    const QString nick = m_session.args().Nick(r);
    step(Side::Down, u"cancelled"_s, [&] { m_download.senderCancelled(nick, r.fromIP); });
    return true;
}

bool FolderTransfers::uploadFailed(const QString& error) {
    if (!m_upload.active())
        return false;
    // The explicit error becomes the event's error in place of the last chat line.
    step(
        Side::Up, u"failed"_s,
        [this] {
            m_upload.fileFailed();
            m_upload.cancel(); // in case the failure came between files
        },
        error);
    return true;
}

bool FolderTransfers::downloadFailed(const QString& error) {
    if (!m_download.active())
        return false;
    step(
        Side::Down, u"failed"_s,
        [&] {
            m_download.fileFailed(error);
            m_download.cancel();
        },
        error);
    return true;
}

// The event is captured before work runs, because work may reset the side's names and sizes.
// Nothing is reported unless the side was active before and is idle after. For example, a download
// that fails with no error passed reports the last chat line written during work as its error. A
// "done" reports bytes equal to size, 100 percent and no current file.
void FolderTransfers::step(Side side, const QString& endAction, const std::function<void()>& work,
                           const QString& error) {
    const bool up = side == Side::Up;
    const auto active = [&] { return up ? m_upload.active() : m_download.active(); };
    const bool wasActive = active();
    TransferEvent event = up ? uploadEvent(endAction) : downloadEvent(endAction);
    // Cleared so that only a line written during this step can become the error.
    m_lastLine.clear();
    work();
    if (!wasActive || active())
        return;
    // The counts as they stood at the end, the rest as before the step; work may have turned
    // the end into another (a "done" that failed at the last moment).
    event.action = endAction;
    event.filesDone = up ? m_upload.filesDone() : m_download.filesDone();
    if (endAction == u"failed")
        event.error = error.isEmpty() ? m_lastLine : error;
    if (endAction == u"done") {
        event.bytes = event.size;
        event.percent = 100;
        event.file.clear();
    }
    if (up)
        m_transfers.upload().reset();
    else
        m_transfers.download().reset();
    m_transfers.report(event);
}

TransferEvent FolderTransfers::uploadEvent(const QString& action) const {
    const Upload& up = m_transfers.upload();
    TransferEvent event;
    event.direction = u"up"_s;
    event.action = action;
    event.folder = true;
    event.nick = up.ReceiverNick;
    event.ip = up.ReceiverIP;
    event.name = m_upload.folderName();
    event.size = m_upload.totalSize();
    event.bytes = up.position();
    event.percent = up.gauge2;
    event.files = m_upload.files();
    event.filesDone = m_upload.filesDone();
    event.file = Readable(m_upload.currentFile());
    // The mode is "tcp" for a TCP data channel and empty otherwise.
    event.mode = up.mode == Upload::Mode::Tcp ? u"tcp"_s : QString();
    event.sealed = uploadSealed();
    return event;
}

TransferEvent FolderTransfers::downloadEvent(const QString& action) const {
    const Download& down = m_transfers.download();
    TransferEvent event;
    event.direction = u"down"_s;
    event.action = action;
    event.folder = true;
    // While the question is open, only the offer's fields are known, with no progress yet.
    if (m_offer) {
        event.nick = m_offer->nick;
        event.ip = m_offer->ip;
        event.name = m_offer->folderName;
        event.size = m_offer->size;
        event.sealed = downloadSealed();
        return event;
    }
    event.nick = m_download.sender();
    event.ip = m_download.address();
    event.name = m_download.folderName();
    event.size = m_download.totalSize();
    event.bytes = down.progress.totalDone;
    event.percent = down.gauge2;
    event.filesDone = m_download.filesDone();
    event.file = Readable(m_download.currentFile());
    event.mode = down.mode == Download::Mode::Tcp ? u"tcp"_s : QString();
    event.path = m_download.targetFolder();
    event.sealed = downloadSealed();
    return event;
}

void FolderTransfers::send(const FolderPacket& p) {
    const bool offer = p.type == "TSendDirRequest", file = p.type == "TForceSendFile";
    // Only the offer and file announcements are sealed, and only for a sealed upload. Every other
    // folder packet, and all packets of an unsealed upload, go out unchanged.
    if (!m_uploadSealed || (!offer && !file)) {
        TransferPackets::send(m_session, p.type, p.param1, p.param2, p.param3, p.payload);
        return;
    }
    // The folder's offer and each file's announcement go sealed, names and sizes inside. An
    // announcement sent again keeps its file's key (the receiver may have taken the first).
    SealedOffer sealed;
    // param2 holds the decimal size written by the packet builders.
    sealed.size = p.param2.toLongLong();
    if (offer) {
        sealed.name = m_upload.folderName();
    } else {
        sealed.name = m_upload.currentFile();
        if (!m_uploadKey || m_uploadKeyFor != sealed.name) {
            m_uploadKey = std::make_shared<const FileStream::FileKey>(FileStream::newKey());
            m_uploadKeyFor = sealed.name;
        }
        sealed.key = m_uploadKey;
    }
    const std::optional<QByteArray> payload = m_transfers.sealOffer(m_upload.receiver(), sealed);
    // The failure is queued to run after the current call returns, rather than entering the upload
    // again from inside its own send. The plain packet is not sent.
    if (!payload) {
        // The receiver's key went away (his copy restarted): nothing goes readable instead.
        QMetaObject::invokeMethod(
            this, [this] { uploadFailed(text(TextSealingLost)); }, Qt::QueuedConnection);
        return;
    }
    // The size now travels inside the sealed payload, so the second field carries the filler.
    TransferPackets::send(
        m_session, offer ? FileTransfers::SealedDirRequest : FileTransfers::SealedForceSendFile,
        p.param1, Random2, Random3, *payload);
}

QByteArray FolderTransfers::toWire(const QString& text) const {
    return m_session.wire(text);
}

void FolderTransfers::line(int number, const QStringList& args) {
    // A text about a user takes that user's form (male or female).
    const int row = args.isEmpty() ? -1 : m_session.users().LVFindItem(args.value(0));
    const int gender = row >= 0 ? m_session.users().row(row).Gender : 0;
    const LanguageTable& lng = m_session.language();
    const QString a = args.value(0), b = args.value(1), c = args.value(2), d = args.value(3);
    switch (args.size()) {
    case 0:
        m_lastLine = lng.LngToStr0(number, gender);
        break;
    case 1:
        m_lastLine = lng.LngToStr1(number, gender, a);
        break;
    case 2:
        m_lastLine = lng.LngToStr2(number, gender, a, b);
        break;
    case 3:
        m_lastLine = lng.LngToStr3(number, gender, a, b, c);
        break;
    default:
        m_lastLine = lng.LngToStr4(number, gender, a, b, c, d);
        break;
    }
    // m_lastLine is kept, because step may use it as the error of a failed end.
    m_session.addSystemLine(m_lastLine);
}

QString FolderTransfers::text(int number) const {
    return m_session.language().LngToStr0(number, 0);
}

void FolderTransfers::changed() {
    // Runs first, so a change in state, file count, current file or bytes counts as activity
    // before the windows are updated.
    noteActivity();
    const LanguageTable& lng = m_session.language();
    if (m_upload.active()) {
        ShowFolder(m_transfers.upload(),
                   lng.LngToStr1(TextSending, 0, FileLabel(m_upload.currentFile())),
                   m_upload.totalSize(), m_upload.folderName());
        reportFiles(Side::Up, m_upload.filesDone());
    }
    // The download window shows only once the folder is accepted. While the question is open, the
    // offer is shown through offerReceived instead.
    if (m_download.state() == FolderDownload::State::Accepted ||
        m_download.state() == FolderDownload::State::Receiving) {
        Download& down = m_transfers.download();
        down.SenderNick = m_download.sender();
        down.SenderIP = m_download.address();
        down.TargetDir = m_download.targetFolder();
        ShowFolder(down, lng.LngToStr1(TextReceiving, 0, FileLabel(m_download.currentFile())),
                   m_download.totalSize(), m_download.folderName());
        reportFiles(Side::Down, m_download.filesDone());
    }
}

void FolderTransfers::partnerRenamed(const QString& oldNick, const QString& newNick,
                                     const QString& address) {
    // The upload follows a rename only from its receiver's address. senderRenamed makes its own
    // check. A pending offer is renamed only when both the address and the old nick match.
    if (m_upload.active() && address == m_transfers.upload().ReceiverIP) {
        m_upload.receiverRenamed(oldNick, newNick);
        m_transfers.upload().ReceiverNick = m_upload.receiver();
    }
    m_download.senderRenamed(oldNick, newNick, address);
    if (m_offer && m_offer->ip == address && m_offer->nick == oldNick)
        m_offer->nick = newNick;
    changed();
}

bool FolderTransfers::partnerGone(const QString& nick, const QString& address, int text) {
    bool ended = false;
    const Upload& up = m_transfers.upload();
    if (m_upload.active() && TransferPackets::fromPartner(nick, address, up.ReceiverNick,
                                                          up.ReceiverFirstNick, up.ReceiverIP)) {
        // tellSender is false because the partner is gone.
        step(Side::Up, u"failed"_s, [&] { m_upload.end(text, {nick}, false); });
        ended = true;
    }
    if (m_download.isSender(nick, address)) {
        step(Side::Down, u"failed"_s, [&] { m_download.end(text, {nick}, false); });
        ended = true;
    }
    return ended;
}

void FolderTransfers::watch(qint64 now) {
    using Limits = FileTransfers;
    const Upload& up = m_transfers.upload();
    const qint64 upIdle = now - up.lastActivityMs;
    // StallLimitMs is in milliseconds, so it is divided by 1000 for the "%2" of the stalled text,
    // as the offer limit is divided by 60000 for minutes.
    const QString seconds = QString::number(Limits::StallLimitMs / 1000);
    switch (m_upload.state()) {
    case FolderUpload::State::Idle:
        break;
    case FolderUpload::State::Offered:
        if (upIdle >= Limits::OfferLimitMs)
            step(Side::Up, u"failed"_s, [&] {
                m_upload.end(Limits::TextNoAnswer,
                             {m_upload.receiver(), QString::number(Limits::OfferLimitMs / 60000)},
                             true);
            });
        break;
    case FolderUpload::State::Announced:
    case FolderUpload::State::Creating:
        // A resend happens only once the upload has been idle for ResendAfterMs and still short of
        // the stall limit, and at most once per ResendAfterMs, measured from m_lastResend. After
        // that, the stall check below still applies.
        if (upIdle >= Limits::ResendAfterMs && now - m_lastResend >= Limits::ResendAfterMs &&
            upIdle < Limits::StallLimitMs) {
            m_lastResend = now;
            m_upload.resend();
        }
        [[fallthrough]];
    case FolderUpload::State::Streaming:
        if (upIdle >= Limits::StallLimitMs)
            step(Side::Up, u"failed"_s, [&] {
                m_upload.end(Limits::TextStalled, {m_upload.receiver(), seconds}, true);
            });
        break;
    }
    const FolderDownload::State down = m_download.state();
    // The open question is not timed, so the user may take as long as needed to answer.
    if ((down == FolderDownload::State::Accepted || down == FolderDownload::State::Receiving) &&
        now - m_transfers.download().lastActivityMs >= Limits::StallLimitMs)
        step(Side::Down, u"failed"_s, [&] {
            m_download.end(Limits::TextStalled, {m_download.sender(), seconds}, true);
        });
}

void FolderTransfers::noteActivity() {
    // A fingerprint of each side: state, files done, current file and bytes. touch runs only for a
    // side whose fingerprint differs from the last call.
    const QString up = QStringLiteral("%1 %2 %3 %4")
                           .arg(int(m_upload.state()))
                           .arg(m_upload.filesDone())
                           .arg(m_upload.currentFile())
                           .arg(m_upload.bytesDone());
    const QString down = QStringLiteral("%1 %2 %3 %4")
                             .arg(int(m_download.state()))
                             .arg(m_download.filesDone())
                             .arg(m_download.currentFile())
                             .arg(m_download.bytesDone());
    if (up != std::exchange(m_activity[0], up))
        m_transfers.upload().touch();
    if (down != std::exchange(m_activity[1], down))
        m_transfers.download().touch();
}

void FolderTransfers::reportFiles(Side side, int filesDone) {
    int& reported = m_reportedFiles[side == Side::Up ? 0 : 1];
    // A progress event is reported only when the count of finished files changed, not on every
    // byte.
    if (filesDone == reported)
        return;
    reported = filesDone;
    m_transfers.report(side == Side::Up ? uploadEvent(u"progress"_s)
                                        : downloadEvent(u"progress"_s));
}

void FolderTransfers::streamFile(const QString& address, const QueuedEntry& entry) {
    Upload& up = m_transfers.upload();
    QString error;
    if (!up.openFile(entry.localPath, &error)) {
        // The reason is only stored here. The TForceSendFileAccept handler turns it into a failed
        // upload after its step.
        m_streamError = error;
        return;
    }
    up.Uploading = true;
    up.gauge1 = 0;
    // The key is the one made in send for this file's announcement, so the data is sealed with the
    // key the receiver was given.
    up.fileKey = m_uploadSealed ? m_uploadKey : nullptr;
    up.startTcp(address, m_transfers.connectPort);
}

void FolderTransfers::stopStream() {
    Upload& up = m_transfers.upload();
    up.Uploading = false;
    up.stopData();
}

void FolderTransfers::askFolder(const QString& folderName, const QString& sender, Answer answer) {
    m_answer = std::move(answer);
    m_transfers.download().OwnNick = m_session.settings().Nick();
    // The address and size come from m_download, which offered has already filled before asking.
    m_offer = FolderOffer{folderName,
                          sender,
                          m_download.address(),
                          m_download.totalSize(),
                          m_transfers.proposedPath(folderName),
                          m_offerSealed};
    m_downloadSealed = m_offerSealed;
    m_reportedFiles[1] = 0;
    m_transfers.warnIfNoSpace(sender, m_download.totalSize(), m_offer->proposedPath, true);
    m_transfers.report(downloadEvent(u"offered"_s));
    Q_EMIT offerReceived(*m_offer);
}

void FolderTransfers::dismissQuestion() {
    if (!m_offer)
        return;
    // The sender's cancel that dismisses it reports the end.
    m_answer = {};
    m_offer.reset();
    Q_EMIT offerWithdrawn();
}

bool FolderTransfers::busyWithFile() const {
    const Download& down = m_transfers.download();
    // A pending single-file offer, a running download or an open download window each keep a
    // folder out.
    return m_transfers.pendingOffer().has_value() || down.Downloading || down.windowOpen;
}

QString FolderTransfers::receiveFile(const QString& localPath, qint64 size) {
    QString error;
    if (!m_transfers.download().beginFile(localPath, size, &error, m_download.targetFolder(),
                                          m_announcedKey))
        return error.isEmpty() ? u"?"_s : error;
    return {};
}

void FolderTransfers::stopReceiving() {
    Download& down = m_transfers.download();
    down.Downloading = false;
    down.stopData();
}

} // namespace mx
