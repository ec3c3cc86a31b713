#include "FileTransfers.h"

#include "FolderTransfers.h"
#include "TransferPackets.h"
#include "TransferText.h"
#include "protocol/Dispatcher.h"
#include "protocol/Packet.h"
#include "room/UserListModel.h"
#include "shell/MXSession.h"

#include <QDir>
#include <QFileInfo>

namespace mx {
using namespace Qt::StringLiterals;

namespace {
// Progress events at most four times a second.
constexpr qint64 ProgressEventMs = 250;
} // namespace

FileTransfers::FileTransfers(MXSession& session)
    : QObject(&session), m_session(session), m_upload(session, this), m_download(session, this) {
    session.onPacket(QStringLiteral("TSendFileRequest"),
                     [this](const Received& r) { Recv_SENDFILEREQUEST(r); });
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

    connect(&session.Timer7(), &MxTimer::timeout, this, [this] {
        m_upload.rateStep(m_session.language());
        m_download.rateStep(m_session.language());
    });
    connect(&m_upload, &Upload::dataStarted, this, [this] { report(uploadEvent(u"started"_s)); });
    connect(&m_download, &Download::dataStarted, this,
            [this] { report(downloadEvent(u"started"_s)); });
    connect(&m_upload, &Upload::changed, this, [this] { reportProgress(true); });
    connect(&m_download, &Download::changed, this, [this] { reportProgress(false); });
    connect(&m_upload, &Upload::fileSent, this, [this] {
        if (m_upload.DirTransfer)
            return; // the folder transfer goes on with its next file
        line(m_upload.mode == Upload::Mode::Blocks ? 54 : 55);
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
        line(54);
        TransferEvent event = downloadEvent(u"done"_s);
        event.path = path;
        m_download.reset();
        report(event);
    });
    connect(&m_download, &Download::failed, this, &FileTransfers::downloadFailed);
    connect(&m_download, &Download::strangerRefused, this,
            [this](const QString& address) { line(359, address); });
    m_folders = new FolderTransfers(session, *this);
}

void FileTransfers::line(int text, const QString& p1) {
    // Texts about a user take that user's form (male or female).
    const int row = p1.isEmpty() ? -1 : m_session.users().LVFindItem(p1);
    const int gender = row >= 0 ? m_session.users().row(row).Gender : 0;
    m_session.addSystemLine(p1.isNull() ? m_session.language().LngToStr0(text, 0)
                                        : m_session.language().LngToStr1(text, gender, p1));
}

QByteArray FileTransfers::wireNick(const QString& nick) const {
    return m_session.wire(nick);
}

bool FileTransfers::refusedInServerMode() {
    if (m_session.LanMode())
        return false;
    line(554);
    return true;
}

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
    const TUserRow& user = m_session.users().row(row);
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
    m_upload.ReceiverNick = user.Nick;
    m_upload.ReceiverIP = user.IP;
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
    TransferPackets::send(m_session, "TSendFileRequest", wireNick(user.Nick),
                          QByteArray::number(m_upload.progress.fileSize), Random3,
                          m_session.wire(QFileInfo(path).fileName()));
    report(uploadEvent(u"offered"_s));
    return true;
}

void FileTransfers::Recv_SENDFILEREQUEST(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1))
        return;
    const QString nick = m_session.args().Nick(r);
    if (m_download.Downloading || m_download.DirTransfer || m_download.windowOpen || m_offer ||
        m_folders->download().active()) {
        TransferPackets::send(m_session, "TCannotReceiveFile", r.packet.Nick, Random2, Random3,
                              QByteArray());
        return;
    }
    const std::optional<QString> name =
        TransferText::SafeFileName(m_session.args().Text(r.packet.Payload));
    const std::optional<qint64> size = TransferText::ParseCount(r.packet.Param2);
    if (!name || !size) {
        line(name ? 354 : 353, nick);
        TransferPackets::send(m_session, "TSendFileNotAccept", r.packet.Nick, Random2, Random3,
                              QByteArray());
        return;
    }
    m_offer = IncomingOffer{nick, r.fromIP, *name, *size, proposedPath(*name)};
    TransferEvent event;
    event.direction = u"down"_s;
    event.action = u"offered"_s;
    event.nick = nick;
    event.ip = r.fromIP;
    event.name = *name;
    event.size = *size;
    report(event);
    Q_EMIT offerReceived(*m_offer);
}

QString FileTransfers::proposedPath(const QString& name) const {
    QString dir = m_session.settings().DefaultDir();
    if (dir.isEmpty())
        return name;
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + name;
}

void FileTransfers::rememberFolder(const QString& folder, bool browsed) {
    Settings& settings = m_session.settings();
    if (browsed || (settings.RememberLastDir() && folder != settings.DefaultDir()))
        settings.writeDefaultDir(folder);
}

FileTransfers::AcceptResult FileTransfers::acceptOffer(const QString& path, bool overwrite) {
    if (!m_offer)
        return AcceptResult::NoOffer;
    if (!overwrite && QFileInfo::exists(path))
        return AcceptResult::Exists;
    const IncomingOffer offer = *std::exchange(m_offer, std::nullopt);
    const QByteArray peer = wireNick(offer.nick);
    m_download.SenderNick = offer.nick;
    m_download.SenderIP = offer.ip;
    m_download.DirTransfer = false;
    m_download.caption = offer.name;
    QString error;
    if (!m_download.beginFile(path, offer.size, &error)) {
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
        event.error = error;
        report(event);
        return AcceptResult::Failed;
    }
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
    report(event);
}

bool FileTransfers::fromReceiver(const Received& r) const {
    return TransferPackets::forOwnNick(m_session, r.packet.Param1) &&
           m_session.args().Nick(r) == m_upload.ReceiverNick && r.fromIP == m_upload.ReceiverIP;
}

void FileTransfers::Recv_SENDFILEACCEPT(const Received& r) {
    if (!m_upload.Uploading || m_upload.DirTransfer || m_upload.mode != Upload::Mode::None ||
        !fromReceiver(r))
        return;
    line(53, m_upload.ReceiverNick);
    report(uploadEvent(u"accepted"_s));
    m_upload.startTcp(r.fromIP, connectPort);
}

void FileTransfers::Recv_SENDFILENOTACCEPT(const Received& r, bool busy) {
    if (m_folders->refused(r, busy))
        return;
    if (!m_upload.windowOpen || !fromReceiver(r))
        return;
    line(busy ? 57 : 56, m_upload.ReceiverNick);
    const TransferEvent event = uploadEvent(busy ? u"busy"_s : u"refused"_s);
    m_upload.reset();
    report(event);
}

void FileTransfers::Recv_DOWNLOADFILECANCEL(const Received& r) {
    if (m_folders->receiverCancelled(r))
        return;
    if (!m_upload.windowOpen || !m_upload.Uploading || !fromReceiver(r))
        return;
    line(58, m_upload.ReceiverNick);
    const TransferEvent event = uploadEvent(u"cancelled"_s);
    m_upload.reset();
    report(event);
}

void FileTransfers::Recv_UPLOADFILECANCEL(const Received& r) {
    if (!TransferPackets::forOwnNick(m_session, r.packet.Param1))
        return;
    const QString nick = m_session.args().Nick(r);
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
        report(event);
    }
    if (m_folders->senderCancelled(r))
        return;
    if (!m_download.Downloading || nick != m_download.SenderNick || r.fromIP != m_download.SenderIP)
        return;
    line(58, nick);
    const TransferEvent event = downloadEvent(u"cancelled"_s);
    m_download.reset();
    report(event);
}

void FileTransfers::requestCancelUpload() {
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

void FileTransfers::cancelUpload(const QString& error) {
    if (m_upload.DirTransfer) {
        m_folders->cancelUpload();
        return;
    }
    if (!m_upload.windowOpen)
        return;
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
    m_download.Downloading = false;
    m_download.stopData();
    TransferPackets::send(m_session, "TDownloadFileCancel", wireNick(m_download.SenderNick),
                          Random2, Random3, TransferPackets::CancelPayload);
    line(66);
    const TransferEvent event = downloadEvent(u"cancelled"_s);
    m_download.reset();
    report(event);
}

void FileTransfers::uploadFailed(const QString& error, bool nothingSent) {
    // A folder never falls back to blocks: its transfer ends.
    if (m_upload.DirTransfer && m_folders->uploadFailed(error))
        return;
    if (!m_upload.Uploading)
        return;
    if (nothingSent && !m_upload.DirTransfer && m_upload.mode == Upload::Mode::Tcp &&
        m_upload.rewind()) {
        m_upload.startBlocks();
        return;
    }
    line(111);
    cancelUpload(error);
}

void FileTransfers::downloadFailed(const QString& error) {
    if (m_download.DirTransfer && m_folders->downloadFailed(error))
        return;
    line(351, error);
    TransferPackets::send(m_session, "TDownloadFileCancel", wireNick(m_download.SenderNick),
                          Random2, Random3, TransferPackets::CancelPayload);
    TransferEvent event = downloadEvent(u"failed"_s);
    event.error = error;
    m_download.reset();
    report(event);
}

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
    return event;
}

void FileTransfers::reportProgress(bool upload) {
    const int side = upload ? 0 : 1;
    const bool running = upload ? m_upload.Uploading && m_upload.mode != Upload::Mode::None
                                : m_download.Downloading && m_download.mode != Download::Mode::None;
    const int percent = upload ? m_upload.gauge1 : m_download.gauge1;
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

void FileTransfers::report(const TransferEvent& event) {
    if (event.action != u"progress") {
        const int side = event.direction == u"up" ? 0 : 1;
        m_lastPercent[side] = -1;
        m_lastProgress[side] = QDateTime();
    }
    Q_EMIT transferEvent(event);
}

} // namespace mx
