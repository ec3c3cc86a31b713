#pragma once

#include "common/Clock.h"
#include "shell/ProgramOptions.h"

#include <QHash>
#include <QObject>
#include <cstdio>
#include <memory>

namespace mx {

class DatagramTransport;
class HistoryCommands;
class MXSession;
class Settings;
class SignalWatcher;
class SingleInstance;
class KeyCommands;
class StatusCommands;
class StdinReader;
class TerminalFrontEnd;
class TerminalTransfers;
class UdpTransport;

// Where the terminal program meets the world. The defaults are the real ones: the system clock,
// UDP on the network, standard output and error, standard input and the termination signals. A
// test hands in a stepped clock, an in-memory LAN and files, and types the lines itself.
struct TerminalWorld {
    Clock* clock = nullptr;
    DatagramTransport* transport = nullptr;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool readsStandardInput = true;
};

// The terminal program: the core on a real network, driven by typed lines.
class TerminalProgram : public QObject {
    Q_OBJECT
public:
    explicit TerminalProgram(ProgramOptions options, TerminalWorld world = {},
                             QObject* parent = nullptr);
    ~TerminalProgram() override;

    // Starts the copy; returns an exit code when it must not run, nothing when it runs.
    std::optional<int> start();

    static QString typedCommandsHelp();
    // A line as if read from standard input.
    void typeLine(const QString& line) { handleLine(line); }
    // The copy's core, once start() let it run.
    MXSession& session() { return *m_session; }
    // An exception that reached the event loop.
    void exception(const QString& message);

private:
    void handleLine(const QString& line);
    // A dot command; false when the word is none of ours.
    bool runCommand(const QString& word, const QString& rest);
    void usage(const QString& syntax);
    void printHelp();
    void printUsers();
    void printFound(const QString& text);
    void printList(const QString& name);
    void watchPrivate();
    // Server mode: where the password comes from, and the session's JSON events.
    void watchServer();
    // The conversation with nick: the one at the user's address, else the newest with that nick;
    // created (without asking for a direct path) when create is set. -1 when none.
    int conversationWith(const QString& nick, bool create);
    void close();

    ProgramOptions m_options;
    TerminalWorld m_world;
    SystemClock m_systemClock;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<UdpTransport> m_udp;
    std::unique_ptr<TerminalFrontEnd> m_frontEnd;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<MXSession> m_session;
    std::unique_ptr<StdinReader> m_stdin;
    std::unique_ptr<SignalWatcher> m_signals;
    std::unique_ptr<TerminalTransfers> m_transfers;
    std::unique_ptr<StatusCommands> m_statusCommands;
    std::unique_ptr<KeyCommands> m_keyCommands;
    std::unique_ptr<HistoryCommands> m_historyCommands;
    QHash<int, bool> m_directPathShown;
    QHash<int, bool> m_sealedShown;
};

} // namespace mx
