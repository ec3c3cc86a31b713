/*
 * Runs the single-file upload and download of a session and hands folder work to FolderTransfers.
 * It registers the transfer packet handlers, turns the user's steps (send, accept, refuse, cancel)
 * into packets, and reports each step as a TransferEvent through report. An incoming offer waits
 * in m_offer until it is accepted, refused or withdrawn, or until its sender leaves. Each Timer7
 * tick updates the rate lines and runs watch, which ends unanswered offers and stalled transfers.
 * A broken upload waits FailureGraceMs for the receiver's cancel before it counts as failed.
 * Partners are matched by current nick, nick at the offer and address, so a rename does not break
 * a transfer.
 */
#include "FileTransfers.h"

#include "FolderTransfers.h"
#include "NoLinkFile.h"
#include "TransferPackets.h"
#include "TransferText.h"
#include "keys/KeyExchange.h"
#include "protocol/Dispatcher.h"
#include "protocol/Packet.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"
#include "status/NickChange.h"
#include "status/StatusServices.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStorageInfo>

namespace mx {
using namespace Qt::StringLiterals;

namespace {
// Progress events at most four times a second.
constexpr qint64 ProgressEventMs = 250;
// How long a broken upload waits for the receiver's cancel before it counts as a failure.
constexpr int FailureGraceMs = 1000;
} // namespace

FileTransfers::FileTransfers(MXSession& session)
    : QObject(&session), m_session(session), m_upload(session, this), m_download(session, this),
      m_failureGrace(session.clock().createTimer()) {
    // When there is no downloads location, the home folder is used, so proposedPath normally has a
    // folder to put first.
    downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloadsFolder.isEmpty())
        downloadsFolder = QDir::homePath();
    // One-shot: each failure starts it once, and both cancelUpload and sendFile stop it.
    m_failureGrace->setSingleShot(true);
    m_failureGrace->setInterval(FailureGraceMs);
    connect(m_failureGrace.get(), &MxTimer::timeout, this, &FileTransfers::failureGraceOver);
    // Block-mode packets go straight to the upload or the download. The other packets pass through
    // this class, which asks the folder side first where it applies.
    session.onPacket(QStringLiteral("TSendFileRequest"),
                     [this](const Received& r) { Recv_SENDFILEREQUEST(r); });
    session.onPacket(QLatin1String(SealedFileRequest),
                     [this](const Received& r) { Recv_SEALEDFILEREQUEST(r); });
    session.onPacket(QStringLiteral("TSendFileAccept"),
                     [this](const Received& r) { Recv_SENDFILEACCEPT(r); });
    session.onPacket(QStringLiteral("TSendFileNotAccept"),
                     [this](const Received& r) { Recv_SENDFILENOTACCEPT(r, false); });
    session.onPacket(QStringLiteral("TCannotReceiveFile"),
                     [this](const Received& r) { Recv_SENDFILENOTACCEPT(r, true); });
    session.onPacket(QStringLiteral("TDownloadFileCancel"),
                     [this](const Received& r) { Recv_DOWNLOADFILECANCEL(r); });
    session.onPacket(QStringLiteral("TUploadFileCancel"),
                     [this](const Received& r) { Recv_UPLOADFILECANCEL(r); });
    session.onPacket(QStringLiteral("TSendFileMore"),
                     [this](const Received& r) { m_upload.Recv_SENDFILEMORE(r); });
    session.onPacket(QStringLiteral("TWantUploadViaUDP"),
                     [this](const Received& r) { m_download.Recv_WANTUPLOADVIAUDP(r); });
    session.onPacket(QStringLiteral("TFile"),
                     [this](const Received& r) { m_download.Recv_FILE(r); });
    session.onPacket(QStringLiteral("TSendFileOK"),
                     [this](const Received& r) { m_download.Recv_SENDFILEOK(r); });

    // The rates are stepped before watch, which may end and reset a transfer.
    connect(&session.Timer7(), &MxTimer::timeout, this, [this] {
        m_upload.rateStep(m_session.language());
        m_download.rateStep(m_session.language());
        watch();
    });
    // Only leaving and timing out end transfers; other changes of the private window are ignored.
    connect(&session.presence(), &Presence::privateWindowChange, this,
            [this](Presence::Change change, const QString& nick, const QString& address) {
                if (change == Presence::Change::Left || change == Presence::Change::TimedOut)
                    partnerGone(change, nick, address);
            });
    // Nick changes are handled by the status services, made after this.
    connect(&session, &MXSession::created, this, [this] {
        connect(&m_session.status().nickChanges(), &NickChanges::nickChanged, this,
                &FileTransfers::partnerRenamed);
    });
    m_strangers = new StrangerBursts(session.clock(), this);
    // A single refused stranger gets text 359 with his address. Several in one burst get text 635
    // with the count and the last address.
    connect(m_strangers, &StrangerBursts::burst, this, [this](int count, const QString& last) {
        if (count == 1)
            line(359, last);
        else
            m_session.addSystemLine(
                m_session.language().LngToStr2(635, 0, QString::number(count), last));
    });
    connect(&m_upload, &Upload::dataStarted, this, [this] { report(uploadEvent(u"started"_s)); });
    connect(&m_download, &Download::dataStarted, this,
            [this] { report(downloadEvent(u"started"_s)); });
    connect(&m_upload, &Upload::changed, this, [this] { reportProgress(true); });
    connect(&m_download, &Download::changed, this, [this] { reportProgress(false); });
    connect(&m_upload, &Upload::fileSent, this, [this] {
        if (m_upload.DirTransfer)
            return; // the folder transfer goes on with its next file
        m_session.addSystemLine(m_session.language().LngToStr2(
            727, 0, QFileInfo(m_upload.FilePath).fileName(), m_upload.ReceiverNick));
        // The event is built before reset clears the upload. It is marked complete by hand, with
        // bytes equal to the size and a percent of 100.
        TransferEvent event = uploadEvent(u"done"_s);
        event.bytes = event.size;
        event.percent = 100;
        m_upload.reset();
        report(event);
    });
    connect(&m_upload, &Upload::failed, this, &FileTransfers::uploadFailed);
    connect(&m_download, &Download::fileReceived, this, [this](const QString& path) {
        if (m_download.DirTransfer)
            return;
        m_session.addSystemLine(m_session.language().LngToStr3(
            726, 0, m_download.caption, m_download.SenderNick, QDir::toNativeSeparators(path)));
        // As for uploads, the event and its path are taken before reset.
        TransferEvent event = downloadEvent(u"done"_s);
        event.path = path;
        m_download.reset();
        report(event);
    });
    connect(&m_download, &Download::failed, this, &FileTransfers::downloadFailed);
    connect(&m_download, &Download::strangerRefused, m_strangers, &StrangerBursts::refused);
    m_folders = new FolderTransfers(session, *this);
}

// Nullness, not emptiness, picks the number of parameters. A null p1 gives a text without
// parameters, and a null p2 gives one with p1 alone. An empty but non-null p1 still fills the
// text, in the neutral form 0.
void FileTransfers::line(int text, const QString& p1, const QString& p2) {
    // Texts about a user take that user's form (male or female).
    const int row = p1.isEmpty() ? -1 : m_session.users().LVFindItem(p1);
    const int gender = row >= 0 ? m_session.users().row(row).Gender : 0;
    const LanguageTable& lng = m_session.language();
    m_session.addSystemLine(p1.isNull()   ? lng.LngToStr0(text, 0)
                            : p2.isNull() ? lng.LngToStr1(text, gender, p1)
                                          : lng.LngToStr2(text, gender, p1, p2));
}

QByteArray FileTransfers::wireNick(const QString& nick) const {
    return m_session.wire(nick);
}

// Files move only in LAN mode; otherwise text 554 is shown and the caller stops.
bool FileTransfers::refusedInServerMode() {
    if (m_session.LanMode())
        return false;
    line(554);
    return true;
}

// Each refusal shows an error and returns false. Only a zero-size file, which is already open at
// that point, needs a reset of the upload.
bool FileTransfers::sendFile(const QString& nick, const QString& path) {
    const LanguageTable& lng = m_session.language();
    if (refusedInServerMode())
        return false;
    if (m_upload.Uploading || m_upload.windowOpen) {
        m_session.frontEnd().showError(lng.LngToStr0(51, 0));
        return false;
    }
    const int row = m_session.users().LVFindItem(nick);
    if (row < 0) {
        m_session.frontEnd().showError(lng.LngToStr1(357, 0, nick));
        return false;
    }
    if (m_session.users().row(row).ClientType == ClientViaServer) {
        // Reached through a relay, which carries no files.
        m_session.frontEnd().showError(lng.LngToStr1(949, 0, nick));
        return false;
    }
    const TUserRow& user = m_session.users().row(row);
    if (keyChangeHolds(user.Nick))
        return false;
    QString error;
    if (!m_upload.openFile(path, &error)) {
        m_session.frontEnd().showError(lng.LngToStr2(355, 0, path, error));
        return false;
    }
    if (m_upload.progress.fileSize == 0) {
        m_upload.reset();
        m_session.frontEnd().showError(lng.LngToStr0(112, 0));
        return false;
    }
    // Decided before the window shows the transfer, whose caption says whether it is sealed.
    m_upload.fileKey.reset();
    // If sealOffer gives nothing, the offer goes out plain and without a file key, so the upload
    // sends unsealed data.
    std::optional<QByteArray> sealed;
    if (sealsFilesFor(user.Nick)) {
        const SealedOffer offer{std::make_shared<const FileStream::FileKey>(FileStream::newKey()),
                                m_upload.progress.fileSize, QFileInfo(path).fileName()};
        sealed = sealOffer(user.Nick, offer);
        if (sealed)
            m_upload.fileKey = offer.key;
    }
    // A grace still running from an earlier upload would otherwise reach failureGraceOver and
    // cancel this upload, since Uploading is true again.
    m_failureGrace->stop();
    // ReceiverFirstNick keeps the nick at the offer while ReceiverNick follows renames;
    // fromPartner checks packets against both and against the address.
    m_upload.ReceiverNick = m_upload.ReceiverFirstNick = user.Nick;
    m_upload.ReceiverIP = user.IP;
    m_upload.OwnNick = m_session.settings().Nick();
    m_upload.touch();
    m_upload.Uploading = true;
    m_upload.ViaUDP = false;
    m_upload.gauge1 = 0;
    m_upload.SentBytes = 0;
    m_upload.progress.tickBytes = 0;
    m_upload.protocol = QStringLiteral("-");
    m_upload.rateText.clear();
    m_upload.windowOpen = true;
    Q_EMIT m_upload.changed();
    line(52, user.Nick);
    // A sealed offer carries the name and size inside its seal only.
    if (sealed)
        TransferPackets::send(m_session, SealedFileRequest, wireNick(user.Nick), Random2, Random3,
                              *sealed);
    else
        TransferPackets::send(m_session, "TSendFileRequest", wireNick(user.Nick),
                              QByteArray::number(m_upload.progress.fileSize), Random3,
                              m_session.wire(QFileInfo(path).fileName()));
    report(uploadEvent(u"offered"_s));
    return true;
}

bool FileTransfers::sealsFilesFor(const QString& nick) const {
    // Both the user's setting and the key exchange must allow sealing.
    return m_session.settings().SealFiles() && m_session.keys().canSealFiles(nick);
}

bool FileTransfers::keyChangeHolds(const QString& nick) {
    // A send is held back only when sealing is on, the partner seals files and his key has
    // changed. The user then sees text 781 and nothing is sent.
    const KeyExchange::Partner partner = m_session.keys().partner(nick);
    if (!m_session.settings().SealFiles() || !partner.sealedFiles || !partner.changed)
        return false;
    m_session.frontEnd().showError(m_session.language().LngToStr1(781, 0, nick));
    return true;
}

std::optional<QByteArray> FileTransfers::sealOffer(const QString& nick, const SealedOffer& offer) {
    // The encoded offer is sealed for the FileKey purpose and then base64-encoded, so it travels
    // as text in the payload.
    const std::optional<QByteArray> sealed =
        m_session.keys().seal(nick, SealedLine::Purpose::FileKey, offer.encode());
    if (!sealed)
        return std::nullopt;
    return sealed->toBase64();
}

std::optional<SealedOffer> FileTransfers::openOffer(const QString& nick,
                                                    const QByteArray& payload) {
    // Decoding is strict: a payload with characters outside base64 fails here instead of yielding
    // partial bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    KeyExchange::OpenError why = KeyExchange::OpenError::NotAuthentic;
    const std::optional<QByteArray> plain =
        decoded ? m_session.keys().open(nick, SealedLine::Purpose::FileKey, *decoded, &why)
                : std::nullopt;
    // Bad base64, a seal that does not open and an offer that does not decode all end the same
    // way: TextSealedOfferDropped about the nick, and no offer.
    std::optional<SealedOffer> offer = plain ? SealedOffer::decode(*plain) : std::nullopt;
    if (!offer)
        line(TextSealedOfferDropped, nick);
    return offer;
}

bool FileTransfers::refusedAsBusy(const Received& r) {
    // Busy means any of these: a running download, a folder transfer, an open window, an
    // unanswered offer or an active folder download. The sender then gets TCannotReceiveFile,
    // which the sending side handles as busy.
    if (!m_download.Downloading && !m_download.DirTransfer && !m_download.windowOpen && !m_offer &&
        !m_folders->download().active())
        return false;
    TransferPackets::send(m_session, "TCannotReceiveFile", r.packet.Nick, Random2, Random3,
                          QByteArray());
    return true;
}

void FileTransfers::Recv_SENDFILEREQUEST(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1) || refusedAsBusy(r))
        return;
    const QString nick = m_session.args().Nick(r);
    const std::optional<QString> name =
        TransferText::SafeFileName(m_session.args().Text(r.packet.Payload));
    const std::optional<qint64> size = TransferText::ParseCount(r.packet.Param2);
    if (!name || !size) {
        // An unsafe or missing name gives text 353, and a good name with an unreadable size gives
        // text 354; either way the offer is refused.
        line(name ? 354 : 353, nick);
        TransferPackets::send(m_session, "TSendFileNotAccept", r.packet.Nick, Random2, Random3,
                              QByteArray());
        return;
    }
    askAbout(IncomingOffer{nick, r.fromIP, *name, *size, proposedPath(*name), nullptr});
}

void FileTransfers::Recv_SEALEDFILEREQUEST(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1) || refusedAsBusy(r))
        return;
    const QString nick = m_session.args().Nick(r);
    std::optional<SealedOffer> sealed = openOffer(nick, r.packet.Payload);
    const std::optional<QString> name =
        sealed && sealed->key ? TransferText::SafeFileName(sealed->name) : std::nullopt;
    if (!name) {
        // openOffer has already shown its own line when the seal failed. Text 353 is therefore
        // added only for an opened offer that has no key or an unsafe name.
        if (sealed)
            line(353, nick);
        TransferPackets::send(m_session, "TSendFileNotAccept", r.packet.Nick, Random2, Random3,
                              QByteArray());
        return;
    }
    // The size comes from inside the seal. The key moves into the offer, and from there to the
    // download.
    askAbout(IncomingOffer{nick, r.fromIP, *name, sealed->size, proposedPath(*name),
                           std::move(sealed->key)});
}

void FileTransfers::askAbout(IncomingOffer offer) {
    // A new offer simply replaces the stored one; refusedAsBusy keeps a second offer out while one
    // is waiting.
    m_offer = std::move(offer);
    // true clears the folder warned about before, so each offer can warn once.
    warnIfNoSpace(m_offer->nick, m_offer->size, QFileInfo(m_offer->proposedPath).absolutePath(),
                  true);
    TransferEvent event;
    event.direction = u"down"_s;
    event.action = u"offered"_s;
    event.nick = m_offer->nick;
    event.ip = m_offer->ip;
    event.name = m_offer->name;
    event.size = m_offer->size;
    event.sealed = m_offer->sealed();
    report(event);
    Q_EMIT offerReceived(*m_offer);
}

QString FileTransfers::defaultFolder() const {
    const QString stored = m_session.settings().DefaultDir();
    return stored.isEmpty() ? downloadsFolder : stored;
}

// For example, a default folder "D:\In" and the name "a.txt" give "D:\In/a.txt"; an empty folder
// leaves the bare name.
QString FileTransfers::proposedPath(const QString& name) const {
    QString dir = defaultFolder();
    if (dir.isEmpty())
        return name;
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + name;
}

// A folder chosen by browsing is always stored. Any other folder is stored only when
// RememberLastDir is set and it differs from the stored folder.
void FileTransfers::rememberFolder(const QString& folder, bool browsed) {
    Settings& settings = m_session.settings();
    if (browsed || (settings.RememberLastDir() && folder != settings.DefaultDir()))
        settings.writeDefaultDir(folder);
}

FileTransfers::AcceptResult FileTransfers::acceptOffer(const QString& path, bool overwrite) {
    if (!m_offer)
        return AcceptResult::NoOffer;
    // Whatever stands at the name counts, a link (even one leading nowhere) too: it is only
    // ever replaced, after a yes, never followed.
    if (!overwrite && EntryAt(path) != EntryKind::Missing)
        return AcceptResult::Exists;
    // The offer leaves m_offer before the file is opened, so a failure below leaves no offer
    // behind to answer a second time.
    const IncomingOffer offer = *std::exchange(m_offer, std::nullopt);
    // false keeps the earlier warning: the folder already warned about at the offer is not warned
    // about again, but a different folder is.
    warnIfNoSpace(offer.nick, offer.size, QFileInfo(path).absolutePath(), false);
    const QByteArray peer = wireNick(offer.nick);
    m_download.SenderNick = m_download.SenderFirstNick = offer.nick;
    m_download.SenderIP = offer.ip;
    m_download.OwnNick = m_session.settings().Nick();
    m_download.DirTransfer = false;
    m_download.caption = offer.name;
    QString error;
    // On failure the sender is refused and the download reset. The failed event is then filled
    // from the offer, because the download's fields are already cleared by that point.
    if (!m_download.beginFile(path, offer.size, &error, QString(), offer.key.get())) {
        m_download.reset();
        line(352, offer.name);
        m_session.addSystemLine(error);
        TransferPackets::send(m_session, "TSendFileNotAccept", peer, Random2, Random3,
                              QByteArray());
        TransferEvent event = downloadEvent(u"failed"_s);
        event.nick = offer.nick;
        event.ip = offer.ip;
        event.name = offer.name;
        event.size = offer.size;
        event.sealed = offer.sealed();
        event.error = error;
        report(event);
        return AcceptResult::Failed;
    }
    // TSendFileAccept goes out only after beginFile has the listener up, so the sender's
    // connection finds it.
    m_download.windowOpen = true;
    m_download.progress.tickBytes = 0;
    m_download.protocol = QStringLiteral("-");
    m_download.rateText.clear();
    Q_EMIT m_download.changed();
    line(148, offer.nick);
    TransferPackets::send(m_session, "TSendFileAccept", peer, Random2, Random3, QByteArray());
    report(downloadEvent(u"accepted"_s));
    return AcceptResult::Accepted;
}

void FileTransfers::refuseOffer() {
    if (!m_offer)
        return;
    const IncomingOffer offer = *std::exchange(m_offer, std::nullopt);
    TransferPackets::send(m_session, "TSendFileNotAccept", wireNick(offer.nick), Random2, Random3,
                          QByteArray());
    TransferEvent event;
    event.direction = u"down"_s;
    event.action = u"refused"_s;
    event.nick = offer.nick;
    event.ip = offer.ip;
    event.name = offer.name;
    event.size = offer.size;
    event.sealed = offer.sealed();
    report(event);
}

bool FileTransfers::forMe(const Received& r, const QString& ownNickThen) const {
    // The check uses the own nick stored when the transfer began, not the current one.
    return TransferPackets::forOwnNick(m_session, r.packet.Param1, ownNickThen);
}

bool FileTransfers::fromReceiver(const Received& r) const {
    return forMe(r, m_upload.OwnNick) &&
           TransferPackets::fromPartner(m_session.args().Nick(r), r.fromIP, m_upload.ReceiverNick,
                                        m_upload.ReceiverFirstNick, m_upload.ReceiverIP);
}

void FileTransfers::Recv_SENDFILEACCEPT(const Received& r) {
    // Only a single-file upload that is still waiting for an answer takes the accept. TCP then
    // goes to the address the accept came from, on connectPort.
    if (!m_upload.Uploading || m_upload.DirTransfer || m_upload.mode != Upload::Mode::None ||
        !fromReceiver(r))
        return;
    line(53, m_upload.ReceiverNick);
    report(uploadEvent(u"accepted"_s));
    m_upload.startTcp(r.fromIP, connectPort);
}

void FileTransfers::Recv_SENDFILENOTACCEPT(const Received& r, bool busy) {
    // The folder side gets the refusal first; only a refusal it does not claim can end the single
    // upload.
    if (m_folders->refused(r, busy))
        return;
    if (!m_upload.windowOpen || !fromReceiver(r))
        return;
    line(busy ? 57 : 56, m_upload.ReceiverNick);
    // The event is built before reset, which clears the fields it reads.
    const TransferEvent event = uploadEvent(busy ? u"busy"_s : u"refused"_s);
    m_upload.reset();
    report(event);
}

void FileTransfers::Recv_DOWNLOADFILECANCEL(const Received& r) {
    // The folder side claims the cancel first. For a single upload the grace timer also stops, so
    // the user reads the receiver's cancel rather than a connection error.
    if (m_folders->receiverCancelled(r))
        return;
    if (!m_upload.windowOpen || !m_upload.Uploading || !fromReceiver(r))
        return;
    m_failureGrace->stop();
    line(58, m_upload.ReceiverNick);
    const TransferEvent event = uploadEvent(u"cancelled"_s);
    m_upload.reset();
    report(event);
}

void FileTransfers::Recv_UPLOADFILECANCEL(const Received& r) {
    if (!forMe(r, m_download.OwnNick))
        return;
    const QString nick = m_session.args().Nick(r);
    // A pending offer from the same nick and address is withdrawn. Handling then goes on, because
    // the same packet may also concern a folder or a running download.
    if (m_offer && m_offer->nick == nick && m_offer->ip == r.fromIP) {
        TransferEvent event;
        event.direction = u"down"_s;
        event.action = u"cancelled"_s;
        event.nick = nick;
        event.ip = r.fromIP;
        event.name = m_offer->name;
        event.size = m_offer->size;
        m_offer.reset();
        Q_EMIT offerWithdrawn();
        line(731, nick, event.name);
        report(event);
    }
    if (m_folders->senderCancelled(r))
        return;
    // A running download ends only when the cancel comes from its sender, as fromPartner judges by
    // nick, first nick and address.
    if (!m_download.Downloading ||
        !TransferPackets::fromPartner(nick, r.fromIP, m_download.SenderNick,
                                      m_download.SenderFirstNick, m_download.SenderIP))
        return;
    line(58, nick);
    const TransferEvent event = downloadEvent(u"cancelled"_s);
    m_download.reset();
    report(event);
}

void FileTransfers::requestCancelUpload() {
    // The question is answered later; the answer calls cancelUpload only on yes, with whatever
    // state holds at that time.
    Question question;
    question.text = m_session.language().LngToStr0(m_upload.DirTransfer ? 108 : 107, 0);
    m_session.frontEnd().ask(question, [this](bool yes) {
        if (yes)
            cancelUpload();
    });
}

void FileTransfers::requestCancelDownload() {
    Question question;
    question.text = m_session.language().LngToStr0(m_download.DirTransfer ? 107 : 108, 0);
    m_session.frontEnd().ask(question, [this](bool yes) {
        if (yes)
            cancelDownload();
    });
}

// An empty error reports a user cancel. A non-empty one, from failureGraceOver, reports failed
// with that error. The grace timer stops first so that a pending failure cannot fire afterwards.
void FileTransfers::cancelUpload(const QString& error) {
    m_failureGrace->stop();
    // Folder uploads are cancelled by FolderTransfers, even when no window is open.
    if (m_upload.DirTransfer) {
        m_folders->cancelUpload();
        return;
    }
    if (!m_upload.windowOpen)
        return;
    // Uploading turns false before stopData, so any failed signal raised while the data stops is
    // ignored by uploadFailed.
    m_upload.Uploading = false;
    m_upload.stopData();
    TransferPackets::send(m_session, "TUploadFileCancel", wireNick(m_upload.ReceiverNick), Random2,
                          Random3, TransferPackets::CancelPayload);
    line(66);
    TransferEvent event = uploadEvent(error.isEmpty() ? u"cancelled"_s : u"failed"_s);
    event.error = error;
    m_upload.reset();
    report(event);
}

void FileTransfers::cancelDownload() {
    if (m_download.DirTransfer) {
        m_folders->cancelDownload();
        return;
    }
    if (!m_download.windowOpen)
        return;
    // The cancel goes out before the connection closes, so the sender learns why it closed.
    TransferPackets::send(m_session, "TDownloadFileCancel", wireNick(m_download.SenderNick),
                          Random2, Random3, TransferPackets::CancelPayload);
    m_download.Downloading = false;
    m_download.stopData();
    line(66);
    const TransferEvent event = downloadEvent(u"cancelled"_s);
    m_download.reset();
    report(event);
}

// A single TCP upload that failed before sending anything gets a second try if the file rewinds.
// An unsealed file then restarts in block mode and nothing is reported; a sealed one shows
// TextSealedNoBlocks and then fails like any other.
void FileTransfers::uploadFailed(const QString& error, bool nothingSent) {
    // A folder never falls back to blocks: its transfer ends (after the grace below).
    if (m_upload.DirTransfer ? !m_folders->upload().active() : !m_upload.Uploading)
        return;
    if (nothingSent && !m_upload.DirTransfer && m_upload.mode == Upload::Mode::Tcp &&
        m_upload.rewind()) {
        if (!m_upload.fileKey) {
            m_upload.startBlocks();
            return;
        }
        line(TextSealedNoBlocks);
    }
    // A receiver who cancels closes the connection as his cancel goes out: wait a moment for it,
    // so the user reads who cancelled rather than a connection error.
    m_upload.stopData();
    // The error waits in m_pendingFailure. A receiver cancel within the grace resets the upload,
    // and failureGraceOver then finds nothing to do.
    m_pendingFailure = error;
    m_failureGrace->start();
}

void FileTransfers::failureGraceOver() {
    const QString error = std::exchange(m_pendingFailure, QString());
    if (m_upload.DirTransfer) {
        m_folders->uploadFailed(error); // nothing when the receiver's cancel came meanwhile
        return;
    }
    if (!m_upload.Uploading)
        return;
    // Text 111 comes first, then cancelUpload with the error, which tells the receiver and reports
    // failed.
    line(111);
    cancelUpload(error);
}

void FileTransfers::downloadFailed(const QString& error) {
    // A folder download may take the failure itself. Otherwise the sender is told and the single
    // download ends.
    if (m_download.DirTransfer && m_folders->downloadFailed(error))
        return;
    line(351, error);
    TransferPackets::send(m_session, "TDownloadFileCancel", wireNick(m_download.SenderNick),
                          Random2, Random3, TransferPackets::CancelPayload);
    // The event is built before reset clears the download.
    TransferEvent event = downloadEvent(u"failed"_s);
    event.error = error;
    m_download.reset();
    report(event);
}

bool FileTransfers::uploadSealed() const {
    return m_upload.DirTransfer ? m_folders->uploadSealed() : m_upload.fileKey != nullptr;
}

bool FileTransfers::downloadSealed() const {
    return m_download.DirTransfer ? m_folders->downloadSealed() : m_download.fileSealed();
}

// A folder transfer reports through FolderTransfers. For a single upload the mode gives tcp, udp
// for block mode, or empty before data flows.
TransferEvent FileTransfers::uploadEvent(const QString& action) const {
    if (m_upload.DirTransfer)
        return m_folders->uploadEvent(action);
    TransferEvent event;
    event.direction = u"up"_s;
    event.action = action;
    event.nick = m_upload.ReceiverNick;
    event.ip = m_upload.ReceiverIP;
    event.name = QFileInfo(m_upload.FilePath).fileName();
    event.size = m_upload.progress.totalSize;
    event.bytes = m_upload.position();
    event.percent = m_upload.gauge1;
    event.mode = m_upload.mode == Upload::Mode::Tcp      ? u"tcp"_s
                 : m_upload.mode == Upload::Mode::Blocks ? u"udp"_s
                                                         : QString();
    event.sealed = uploadSealed();
    return event;
}

TransferEvent FileTransfers::downloadEvent(const QString& action) const {
    if (m_download.DirTransfer)
        return m_folders->downloadEvent(action);
    TransferEvent event;
    event.direction = u"down"_s;
    event.action = action;
    event.nick = m_download.SenderNick;
    event.ip = m_download.SenderIP;
    event.name = m_download.caption;
    event.size = m_download.progress.totalSize;
    event.bytes = m_download.progress.fileDone;
    event.percent = m_download.gauge1;
    event.mode = m_download.mode == Download::Mode::Tcp      ? u"tcp"_s
                 : m_download.mode == Download::Mode::Blocks ? u"udp"_s
                                                             : QString();
    event.sealed = downloadSealed();
    return event;
}

void FileTransfers::reportProgress(bool upload) {
    const int side = upload ? 0 : 1;
    const bool running = upload ? m_upload.Uploading && m_upload.mode != Upload::Mode::None
                                : m_download.Downloading && m_download.mode != Download::Mode::None;
    const int percent = upload ? m_upload.gauge1 : m_download.gauge1;
    // Progress goes out only while data flows and the percent has moved, and at most every
    // ProgressEventMs, though 100 always passes. For example, 10 at 0 ms goes out; 12 at 100 ms is
    // held back without being remembered; 13 at 300 ms goes out.
    if (!running || percent == m_lastPercent[side])
        return;
    const QDateTime now = m_session.clock().now();
    if (m_lastProgress[side].isValid() && m_lastProgress[side].msecsTo(now) < ProgressEventMs &&
        percent < 100)
        return;
    m_lastProgress[side] = now;
    m_lastPercent[side] = percent;
    report(upload ? uploadEvent(u"progress"_s) : downloadEvent(u"progress"_s));
}

QString FileTransfers::userText(int text, const QString& nick, const QString& p2) const {
    const int row = m_session.users().LVFindItem(nick);
    const int gender = row >= 0 ? m_session.users().row(row).Gender : 0;
    return m_session.language().LngToStr2(text, gender, nick, p2);
}

void FileTransfers::partnerRenamed(const QString& oldNick, const QString& newNick,
                                   const QString& address) {
    // The pending offer follows a rename only when both the old nick and the address match. Single
    // transfers check through fromPartner, and the folder side handles its own.
    if (m_offer && m_offer->nick == oldNick && m_offer->ip == address)
        m_offer->nick = newNick;
    if (!m_upload.DirTransfer && m_upload.windowOpen &&
        TransferPackets::fromPartner(oldNick, address, m_upload.ReceiverNick,
                                     m_upload.ReceiverFirstNick, m_upload.ReceiverIP))
        m_upload.ReceiverNick = newNick;
    if (!m_download.DirTransfer && m_download.windowOpen &&
        TransferPackets::fromPartner(oldNick, address, m_download.SenderNick,
                                     m_download.SenderFirstNick, m_download.SenderIP))
        m_download.SenderNick = newNick;
    m_folders->partnerRenamed(oldNick, newNick, address);
}

void FileTransfers::partnerGone(Presence::Change change, const QString& nick,
                                const QString& address) {
    // The folder side is told first. The same text, in the leaving user's form, then ends a
    // pending offer and any single transfer with him; he is not told, as he is gone.
    const int text = change == Presence::Change::Left ? TextLeft : TextTimedOut;
    m_folders->partnerGone(nick, address, text);
    const QString why = userText(text, nick);
    if (m_offer && m_offer->nick == nick && m_offer->ip == address) {
        TransferEvent event;
        event.direction = u"down"_s;
        event.action = u"failed"_s;
        event.nick = nick;
        event.ip = address;
        event.name = m_offer->name;
        event.size = m_offer->size;
        event.error = why;
        m_offer.reset();
        Q_EMIT offerWithdrawn();
        m_session.addSystemLine(why);
        report(event);
    }
    if (!m_upload.DirTransfer && m_upload.windowOpen &&
        TransferPackets::fromPartner(nick, address, m_upload.ReceiverNick,
                                     m_upload.ReceiverFirstNick, m_upload.ReceiverIP))
        endUpload(why, false);
    if (!m_download.DirTransfer && m_download.windowOpen &&
        TransferPackets::fromPartner(nick, address, m_download.SenderNick,
                                     m_download.SenderFirstNick, m_download.SenderIP))
        endDownload(why, false);
}

void FileTransfers::watch() {
    // noteProgress runs before the idle times are taken, so bytes written since the last tick
    // count as activity now.
    const qint64 now = m_session.clock().monotonicMs();
    m_upload.noteProgress();
    m_download.noteProgress();
    m_folders->watch(now);
    const QString seconds = QString::number(StallLimitMs / 1000);
    if (!m_upload.DirTransfer && m_upload.windowOpen && m_upload.Uploading) {
        const qint64 idle = now - m_upload.lastActivityMs;
        // Before data flows, an upload waits up to OfferLimitMs for an answer, shown to the user
        // in minutes. Once data flows, StallLimitMs without progress ends it.
        if (m_upload.mode == Upload::Mode::None && idle >= OfferLimitMs) {
            endUpload(userText(TextNoAnswer, m_upload.ReceiverNick,
                               QString::number(OfferLimitMs / 60000)),
                      true);
        } else if (m_upload.mode != Upload::Mode::None && idle >= StallLimitMs) {
            endUpload(userText(TextStalled, m_upload.ReceiverNick, seconds), true);
        } else if (m_upload.mode == Upload::Mode::Blocks && idle >= ResendAfterMs &&
                   now - m_lastResend >= ResendAfterMs) {
            // A block upload that has been idle for ResendAfterMs resends its block, at most once
            // per ResendAfterMs, as m_lastResend records.
            m_lastResend = now;
            m_upload.resendBlock();
        }
    }
    // A download has only the stall limit. It counts from the touch in beginFile, even before any
    // data flows.
    if (!m_download.DirTransfer && m_download.windowOpen && m_download.Downloading &&
        now - m_download.lastActivityMs >= StallLimitMs)
        endDownload(userText(TextStalled, m_download.SenderNick, seconds), true);
}

void FileTransfers::endUpload(const QString& why, bool tellPartner) {
    // A closed window is ignored, so an upload that has already ended is not ended twice.
    if (!m_upload.windowOpen)
        return;
    m_upload.Uploading = false;
    m_upload.stopData();
    // tellPartner is false when the partner is gone and could not take the cancel.
    if (tellPartner)
        TransferPackets::send(m_session, "TUploadFileCancel", wireNick(m_upload.ReceiverNick),
                              Random2, Random3, TransferPackets::CancelPayload);
    m_session.addSystemLine(why);
    TransferEvent event = uploadEvent(u"failed"_s);
    event.error = why;
    m_upload.reset();
    report(event);
}

void FileTransfers::endDownload(const QString& why, bool tellPartner) {
    if (!m_download.windowOpen)
        return;
    m_download.Downloading = false;
    m_download.stopData(); // the unfinished file goes with it
    if (tellPartner)
        TransferPackets::send(m_session, "TDownloadFileCancel", wireNick(m_download.SenderNick),
                              Random2, Random3, TransferPackets::CancelPayload);
    m_session.addSystemLine(why);
    TransferEvent event = downloadEvent(u"failed"_s);
    event.error = why;
    m_download.reset();
    report(event);
}

void FileTransfers::warnIfNoSpace(const QString& nick, qint64 size, const QString& folder,
                                  bool freshOffer) {
    // A fresh offer forgets the last folder warned about, while acceptance keeps it, so a folder
    // warns only once per offer.
    if (freshOffer)
        m_spaceWarned.clear();
    // The folder may not be there yet: its nearest existing parent holds it then.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // For example, "/data/new/sub", where only "/data" exists, climbs to "/data". A path with no
    // existing folder all the way up to its root ends without a warning.
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return;
        existing = parent;
    }
    if (existing == m_spaceWarned)
        return;
    const QStorageInfo storage(existing);
    // Unknown free space, from invalid or unready storage, gives -1 and no warning. A warning
    // needs the size to be strictly above the free space, as with 5 GB against 2 GB.
    const qint64 free = storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
    if (free < 0 || size <= free)
        return;
    // The folder is remembered before the line is written, so it is not warned about again for
    // this offer.
    m_spaceWarned = existing;
    const QLocale locale;
    const int row = m_session.users().LVFindItem(nick);
    const int gender = row >= 0 ? m_session.users().row(row).Gender : 0;
    m_session.addSystemLine(m_session.language().LngToStr4(
        634, gender, nick, locale.formattedDataSize(size), QDir::toNativeSeparators(existing),
        locale.formattedDataSize(free)));
}

void FileTransfers::report(const TransferEvent& event) {
    // Every event other than progress restarts that side's throttle, so the next progress event
    // goes out at once, whatever its percent.
    if (event.action != u"progress") {
        const int side = event.direction == u"up" ? 0 : 1;
        m_lastPercent[side] = -1;
        m_lastProgress[side] = QDateTime();
    }
    Q_EMIT transferEvent(event);
}

} // namespace mx
