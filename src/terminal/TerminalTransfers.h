#pragma once

#include <QObject>
#include <QString>

namespace mx {

class MXSession;
class TerminalFrontEnd;
struct FolderOffer;
struct IncomingOffer;
struct TransferEvent;

// File and folder transfer in the terminal: ".send NICK PATH" (a file or a whole folder) and
// ".cancel up|down", an incoming offer as a question that ".yes" accepts into the download
// folder, and a "transfer" event for each step
// (plain mode: a line per step and a progress line on stderr when it is a terminal).
class TerminalTransfers : public QObject {
    Q_OBJECT
public:
    // downloadsDir overrides the setting "DefaultDir" for this run when not empty.
    TerminalTransfers(MXSession& session, TerminalFrontEnd& frontEnd, QString downloadsDir,
                      bool json, QObject* parent = nullptr);

    // A typed line whose first word is ".send" or ".cancel"; false for any other word.
    bool handleLine(const QString& word, const QString& rest);

private:
    void offerReceived(const IncomingOffer& offer);
    void folderOfferReceived(const FolderOffer& offer);
    // Accepts the open file or folder offer at path. Something already there is replaced only
    // after a second yes (texts 350 and 440); a no then refuses the offer.
    void accept(const QString& path, bool folder, bool replace);
    void report(const TransferEvent& event);
    QString downloadsDir() const;

    MXSession& m_session;
    TerminalFrontEnd& m_frontEnd;
    QString m_downloadsDir;
    bool m_json;
    bool m_progressOnStderr;
    int m_offerQuestion = 0;
    // Per direction (up, down): whether the running transfer has reported "started".
    bool m_started[2] = {false, false};
};

} // namespace mx
