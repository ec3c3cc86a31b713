#pragma once

#include "FolderHost.h"
#include "FolderPathGuard.h"

#include <QString>
#include <functional>
#include <optional>

namespace mx {

// The receiving side of one folder transfer: the question, then each announced file or empty
// folder checked and made inside the chosen folder, then the end. Packets about the folder are
// acted on only while the user's acceptance stands and only from the sender's address.
class FolderDownload {
public:
    enum class State {
        Idle,
        Asking,    // the folder question is open
        Accepted,  // between files
        Receiving, // one file's bytes arrive
    };

    class Host : public FolderHost {
    public:
        // The folder question; answer with the chosen folder, or nothing for "no". An answer
        // that comes after dismissQuestion is ignored.
        using Answer = std::function<void(std::optional<QString> folder)>;
        virtual void askFolder(const QString& folderName, const QString& sender, Answer answer) = 0;
        virtual void dismissQuestion() = 0;
        // A single file being received or asked about keeps a folder out.
        virtual bool busyWithFile() const = 0;
        // Creates or truncates localPath and listens for the sender's connection that brings its
        // size bytes; the host answers with fileProgress and fileReceived. Returns the reason
        // when the file cannot be created, else nothing.
        virtual QString receiveFile(const QString& localPath, qint64 size) = 0;
        virtual void stopReceiving() = 0;
    };

    explicit FolderDownload(Host& host, FileNameRules rules = HostFileNameRules)
        : m_host(host), m_rules(rules) {}

    State state() const { return m_state; }
    bool active() const { return m_state != State::Idle; }
    const QString& sender() const { return m_sender; }
    const QString& address() const { return m_address; }
    const QString& folderName() const { return m_folderName; }
    QString targetFolder() const { return m_guard ? m_guard->chosenFolder() : QString(); }
    qint64 totalSize() const { return m_totalSize; }
    qint64 bytesDone() const { return m_bytesDone + m_bytesOfFile; }
    int filesDone() const { return m_filesDone; }
    // The file being received, "\sub\b.txt"; empty between files.
    const QString& currentFile() const { return m_current; }

    // Packets from the sender, already in person text; address is where each came from.
    void offered(const QString& nick, const QString& address, const QByteArray& totalSize,
                 const QString& folderName);
    void forceSendFile(const QString& nick, const QString& address, const QByteArray& size,
                       const QString& relative);
    void createFile(const QString& nick, const QString& address, const QString& relative);
    // The sender's end of the folder; false when the tree could not be made durable (the
    // transfer ended as failed).
    bool dirOK(const QString& nick, const QString& address);
    void senderCancelled(const QString& nick, const QString& address);

    // From the host's data channel.
    void fileProgress(qint64 bytesOfFile);
    void fileReceived();
    // The data channel of the current file failed: the transfer ends from this side.
    void fileFailed(const QString& error);
    // The user's cancel (asked already).
    void cancel();

    // A packet from the sender: from his address, under the nick he began with or has now.
    bool isSender(const QString& nick, const QString& address) const {
        return fromSender(nick, address);
    }
    // The sender renamed: his packets may come under either nick from now on.
    void senderRenamed(const QString& oldNick, const QString& newNick, const QString& address);
    // Ends the transfer from here with a line saying why; tellSender sends the cancel.
    void end(int text, const QStringList& args, bool tellSender);

private:
    bool fromSender(const QString& nick, const QString& address) const {
        return active() && address == m_address && (nick == m_sender || nick == m_firstSender);
    }
    void answer(quint64 question, std::optional<QString> folder);
    // Checks a path from the sender and makes its folders; on refusal cancels and says why.
    std::optional<CheckedPath> prepare(const QString& relative, bool folderAllowed);
    // Ends the transfer from this side with a line saying why.
    void abort(int text, const QStringList& args);
    // Tells the sender this side gave up, and stops.
    void endFromHere();
    void reset();

    Host& m_host;
    FileNameRules m_rules;
    State m_state = State::Idle;
    QString m_sender;
    QString m_firstSender; // his nick when the offer came
    QString m_address;
    QString m_folderName;
    std::optional<FolderPathGuard> m_guard;
    QString m_current;
    QString m_lastCreated; // the entry of the last "TCreateFile", answered again on a repeat
    qint64 m_totalSize = 0;
    qint64 m_bytesDone = 0;
    qint64 m_bytesOfFile = 0;
    qint64 m_fileSize = 0;
    int m_filesDone = 0;
    quint64 m_question = 0;
};

// The language text that names a refusal of the path guard.
int RefusalText(PathRefusal refusal);

} // namespace mx
