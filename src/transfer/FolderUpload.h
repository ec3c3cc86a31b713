#pragma once

#include "FolderHost.h"
#include "FolderWalk.h"

#include <QString>

namespace mx {

// The sending side of one folder transfer: offer, then each queued entry announced and sent in
// turn, then the end. It decides; the effects it asks for (packets, one file's stream, chat
// lines, progress) are carried out by its host.
class FolderUpload {
public:
    enum class State {
        Idle,
        Offered,   // "TSendDirRequest" out, no answer yet
        Announced, // "TForceSendFile" out, waiting for the receiver to listen
        Creating,  // "TCreateFile" out, waiting for "TCreateFileOK"
        Streaming, // one file's bytes on their connection
    };

    class Host : public FolderHost {
    public:
        // Connects to address and streams the file; the host answers with fileSent or
        // fileFailed.
        virtual void streamFile(const QString& address, const QueuedEntry& entry) = 0;
        virtual void stopStream() = 0;
    };

    explicit FolderUpload(Host& host) : m_host(host) {}

    State state() const { return m_state; }
    bool active() const { return m_state != State::Idle; }
    const QString& receiver() const { return m_receiver; }
    const QString& folderName() const { return m_walk.folderName; }
    qint64 totalSize() const { return m_walk.totalSize; }
    qint64 bytesDone() const { return m_bytesDone + m_bytesOfFile; }
    int files() const { return m_files; }
    int filesDone() const { return m_filesDone; }
    // The entry being announced or sent, "\sub\b.txt"; empty between entries.
    QString currentFile() const;

    // Sends the offer of a walked folder to receiver; false when one runs already.
    bool offer(const QString& receiver, FolderWalk walk);

    // Answers from the receiver; each is ignored unless it comes from the receiver (nick, and
    // once accepted, address) in the state that expects it.
    void accepted(const QString& nick, const QString& address);
    void refused(const QString& nick, bool busy);
    void receiverCancelled(const QString& nick);
    void fileAccepted(const QString& nick, const QString& address);
    void createdOK(const QString& nick, const QString& address);

    // From the host's stream.
    void fileProgress(qint64 bytesOfFile);
    void fileSent();
    void fileFailed();
    // The user's cancel (asked already).
    void cancel();

    // The receiver renamed: his packets may come under either nick from now on.
    void receiverRenamed(const QString& oldNick, const QString& newNick);
    // Ends the transfer from here with a line saying why; tellReceiver sends the cancel.
    void end(int text, const QStringList& args, bool tellReceiver);
    // Announces the current entry again (its announcement or the answer may have been lost).
    void resend();

private:
    bool fromReceiver(const QString& nick) const {
        return active() && (nick == m_receiver || nick == m_firstReceiver);
    }
    void sendNext();
    void finish();
    void reset();

    Host& m_host;
    State m_state = State::Idle;
    QString m_receiver;
    QString m_firstReceiver; // his nick when the offer went out
    QString m_address;
    FolderWalk m_walk;
    QueuedEntry m_current;
    qint64 m_bytesDone = 0;
    qint64 m_bytesOfFile = 0;
    int m_files = 0;
    int m_filesDone = 0;
};

} // namespace mx
