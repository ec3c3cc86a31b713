/*
 * Connects the session's file and folder transfers to the terminal. Incoming offers become yes/no
 * questions on the front end, .send and .cancel are handled here, and transfer events are printed
 * as JSON and plain lines. m_offerQuestion holds the id of the question now open for an offer; it
 * is set after each ask() and reset to 0 when the question is answered or the offer is withdrawn.
 * Accepting is tried first without replacing, and only an Exists result leads to a second question
 * that repeats the accept with replace set.
 */
#include "TerminalTransfers.h"

#include "JsonEvents.h"
#include "TerminalFrontEnd.h"
#include "shell/MXSession.h"
#include "transfer/FileTransfers.h"
#include "transfer/FolderTransfers.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace mx {

// Progress lines are shown only outside JSON mode and when stderr is a terminal, so redirected
// output gets none.
TerminalTransfers::TerminalTransfers(MXSession& session, TerminalFrontEnd& frontEnd,
                                     QString downloadsDir, bool json, QObject* parent)
    : QObject(parent), m_session(session), m_frontEnd(frontEnd),
      m_downloadsDir(std::move(downloadsDir)), m_json(json),
      m_progressOnStderr(!json && isatty(fileno(stderr))) {
    FileTransfers& transfers = session.transfers();
    connect(&transfers, &FileTransfers::offerReceived, this, &TerminalTransfers::offerReceived);
    // A withdrawn file or folder offer takes its open question back from the front end and clears
    // the id.
    connect(&transfers, &FileTransfers::offerWithdrawn, this, [this] {
        m_frontEnd.withdraw(m_offerQuestion);
        m_offerQuestion = 0;
    });
    connect(&transfers, &FileTransfers::transferEvent, this, &TerminalTransfers::report);
    FolderTransfers& folders = transfers.folders();
    connect(&folders, &FolderTransfers::offerReceived, this,
            &TerminalTransfers::folderOfferReceived);
    connect(&folders, &FolderTransfers::offerWithdrawn, this, [this] {
        m_frontEnd.withdraw(m_offerQuestion);
        m_offerQuestion = 0;
    });
}

// The choice runs in this order: the downloads folder from the options, then the transfers'
// default folder, then the current working directory when that is empty too.
QString TerminalTransfers::downloadsDir() const {
    if (!m_downloadsDir.isEmpty())
        return m_downloadsDir;
    const QString folder = m_session.transfers().defaultFolder();
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

// Both words return true even when only an error was printed, so runCommand does not pass them on;
// any other word gives false.
bool TerminalTransfers::handleLine(const QString& word, const QString& rest) {
    FileTransfers& transfers = m_session.transfers();
    if (word == u".send") {
        const QString nick = rest.section(u' ', 0, 0);
        const QString path = rest.section(u' ', 1);
        // The path is the whole rest after the nick, so it may contain spaces. A path that names a
        // directory is sent as a folder.
        if (nick.isEmpty() || path.isEmpty())
            m_frontEnd.showError(
                m_session.language().LngToStr1(875, 0, QStringLiteral(".send NICK PATH")));
        else if (QFileInfo(path).isDir())
            transfers.folders().sendFolder(nick, path);
        else
            transfers.sendFile(nick, path);
        return true;
    }
    if (word == u".cancel") {
        const QString side = rest.trimmed();
        // A side is cancelled only while its transfer window is open; "up" or "down" without an
        // open window gives a message, and any other word gives the usage.
        if (side == u"up" && transfers.upload().windowOpen)
            transfers.cancelUpload();
        else if (side == u"down" && transfers.download().windowOpen)
            transfers.cancelDownload();
        else if (side == u"up" || side == u"down")
            m_frontEnd.showError(QStringLiteral("There is no %1load to cancel.").arg(side));
        else
            m_frontEnd.showError(
                m_session.language().LngToStr1(875, 0, QStringLiteral(".cancel up|down")));
        return true;
    }
    return false;
}

void TerminalTransfers::offerReceived(const IncomingOffer& offer) {
    Question question;
    question.text = m_session.language().LngToStr2(50, 0, offer.name, offer.nick);
    if (offer.sealed())
        question.text += u' ' + m_session.language().LngToStr0(800, 0);
    // The name is captured by value because the offer is a reference that is valid only during
    // this call.
    m_frontEnd.ask(question, [this, name = offer.name](bool yes) {
        m_offerQuestion = 0;
        if (!yes) {
            m_session.transfers().refuseOffer();
            return;
        }
        const QString dir = downloadsDir();
        // When the download folder does not exist, the error is shown and the offer is refused
        // rather than left open.
        if (!QFileInfo(dir).isDir()) {
            m_frontEnd.showError(m_session.language().LngToStr1(358, 0, dir));
            m_session.transfers().refuseOffer();
            return;
        }
        accept(QDir(dir).filePath(name), false, false);
    });
    // The id is read right after ask(), so it belongs to the question just asked.
    m_offerQuestion = m_frontEnd.lastQuestionId();
}

void TerminalTransfers::folderOfferReceived(const FolderOffer& offer) {
    Question question;
    question.text = m_session.language().LngToStr2(109, 0, offer.folderName, offer.nick);
    if (offer.sealed)
        question.text += u' ' + m_session.language().LngToStr0(800, 0);
    m_frontEnd.ask(question, [this, name = offer.folderName](bool yes) {
        m_offerQuestion = 0;
        const QString dir = downloadsDir();
        // The folder is tested twice. With a yes and no folder, the error is shown and the else
        // branch below refuses the offer.
        if (yes && !QFileInfo(dir).isDir())
            m_frontEnd.showError(m_session.language().LngToStr1(358, 0, dir));
        if (yes && QFileInfo(dir).isDir())
            accept(QDir(dir).filePath(name), true, false);
        else
            m_session.transfers().folders().refuseOffer();
    });
    m_offerQuestion = m_frontEnd.lastQuestionId();
}

void TerminalTransfers::accept(const QString& path, bool folder, bool replace) {
    FileTransfers& transfers = m_session.transfers();
    const FileTransfers::AcceptResult result = folder
                                                   ? transfers.folders().acceptOffer(path, replace)
                                                   : transfers.acceptOffer(path, replace);
    // Only Exists leads on to the replace question; any other result ends the call here.
    if (result != FileTransfers::AcceptResult::Exists)
        return;
    Question question;
    const LanguageTable& lng = m_session.language();
    question.text = folder ? lng.LngToStr1(440, 0, path) : lng.LngToStr1(350, 0, path);
    // The transfers object is captured by reference; it belongs to the session, not to the
    // question.
    m_frontEnd.ask(question, [this, &transfers = transfers, path, folder](bool yes) {
        m_offerQuestion = 0;
        if (yes)
            accept(path, folder, true);
        else if (folder)
            transfers.folders().refuseOffer();
        else
            transfers.refuseOffer();
    });
    m_offerQuestion = m_frontEnd.lastQuestionId();
}

void TerminalTransfers::report(const TransferEvent& event) {
    // A folder's files each start their own data channel: the transfer starts once, and shows
    // no progress before it has.
    bool& started = m_started[event.direction == u"up" ? 0 : 1];
    // m_started keeps one flag per direction: index 0 for up, 1 for any other direction.
    if (event.action == u"offered" || event.action == u"accepted")
        started = false;
    // Example, a folder of two files sent up: offered clears the flag, the first started prints
    // and sets it, the second started is dropped, progress prints, and done clears the flag.
    // Progress that comes before any started is dropped.
    if ((event.action == u"started" && started) || (event.action == u"progress" && !started))
        return;
    if (event.action == u"started")
        started = true;
    if (event.action == u"done" || event.action == u"failed" || event.action == u"cancelled" ||
        event.action == u"refused")
        started = false;
    // The JSON event is printed in every mode; in JSON mode nothing else is printed.
    m_frontEnd.printEvent(JsonEvents::transfer(event));
    if (m_json)
        return;
    if (event.action == u"progress") {
        // Without a terminal on stderr, progress events print nothing outside JSON mode.
        if (m_progressOnStderr)
            m_frontEnd.showProgress(QStringLiteral("%1 %2 %3% (%4 of %5 bytes)")
                                        .arg(event.direction == u"up" ? QStringLiteral("sending")
                                                                      : QStringLiteral("receiving"),
                                             event.name)
                                        .arg(event.percent)
                                        .arg(event.bytes)
                                        .arg(event.size));
        return;
    }
    const LanguageTable& lng = m_session.language();
    // For example, a finished upload of a.txt, 10 bytes, to bob reads "* transfer up done: a.txt
    // (10 bytes) to bob at IP", followed by whichever optional parts below apply.
    QString text =
        QStringLiteral("* transfer %1 %2: %3 (%4 bytes) %5 %6 at %7")
            .arg(event.direction, event.action, event.name)
            .arg(event.size)
            .arg(event.direction == u"up" ? QStringLiteral("to") : QStringLiteral("from"),
                 event.nick, event.ip);
    if (!event.mode.isEmpty())
        text += QStringLiteral(" via %1").arg(event.mode);
    if (event.sealed)
        text += QStringLiteral(", ") + lng.LngToStr0(794, 0);
    // The receiver learns the number of files only as they arrive.
    if (event.folder && event.files >= 0)
        text += QStringLiteral(", ") +
                lng.LngPlural(894, event.files, QString::number(event.filesDone));
    else if (event.folder && event.filesDone > 0)
        text += QStringLiteral(", ") + lng.LngPlural(897, event.filesDone);
    if (event.folder && !event.file.isEmpty())
        text += QStringLiteral(", now %1").arg(event.file);
    if (!event.path.isEmpty())
        text += QStringLiteral(", saved as %1").arg(event.path);
    if (!event.error.isEmpty())
        text += QStringLiteral(": %1").arg(event.error);
    m_frontEnd.printPlain(text);
}

} // namespace mx
