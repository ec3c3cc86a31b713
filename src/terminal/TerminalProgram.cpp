/*
 * Runs the chat core as a terminal program. start() builds the settings, front end, transport,
 * session and command helpers in a fixed order, wires their signals to printing, and then feeds
 * standard input to handleLine. A line either goes to the session's input line as typed or, when
 * it begins with a dot and a letter, goes to runCommand. runCommand tries its own words first and
 * then the transfer, status, key and history helpers in turn. Output goes through the front end,
 * mostly as a JSON event followed by a plain line. close() and exception() do nothing until
 * start() has created the session.
 */
#include "TerminalProgram.h"

#include "HistoryCommands.h"
#include "JsonEvents.h"
#include "KeyCommands.h"
#include "SettingCommands.h"
#include "StatusCommands.h"
#include "StdinReader.h"
#include "TerminalFrontEnd.h"
#include "TerminalTransfers.h"
#include "chat/InputLine.h"
#include "history/History.h"
#include "private/PrivateMessages.h"
#include "protocol/UdpTransport.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "server/KeyringPassword.h"
#include "server/ServerConnection.h"
#include "shell/DiagnosticLists.h"
#include "shell/MXSession.h"
#include "shell/ProgramLaunch.h"
#include "shell/Settings.h"
#include "shell/SignalWatcher.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <cstdio>

namespace mx {
namespace {

// A status code in words, for the plain user listing.
QString statusWords(int status) {
    // StatusNotInRoom is tested first because it returns a fixed phrase and skips the word table
    // and the mark tests below.
    if (status == StatusNotInRoom)
        return QStringLiteral("not in the room, unread private message");
    static const char* const away[] = {"available", "away", "typing"};
    // The code is clamped to 0..11 and then taken modulo 3, so any value picks one of the three
    // words. For example 4 gives 4 % 3 = 1, "away"; 14 is clamped to 11, and 11 % 3 = 2 gives
    // "typing"; a negative code becomes 0, "available".
    QString words = QString::fromLatin1(away[qBound(0, status, 11) % 3]);
    // The ignore mark is read from the code modulo 6 compared with IgnoringYouMark, apart from the
    // word chosen above; each mark is appended after a comma.
    if (status % 6 >= IgnoringYouMark)
        words += QStringLiteral(", ignores you");
    if (HasUnreadMark(status))
        words += QStringLiteral(", unread private message");
    return words;
}

} // namespace

// The options are moved in and the world is copied; the clock and transport it points to are only
// borrowed, so they must outlive the program.
TerminalProgram::TerminalProgram(ProgramOptions options, TerminalWorld world, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_world(world) {}

TerminalProgram::~TerminalProgram() = default;

// The help is static, so it can be printed without a running copy. The terminal's own dot commands
// come first, then each helper's help, then the note on leaving.
QString TerminalProgram::typedCommandsHelp() {
    const QString commands = QStringLiteral(
        "\nTyped lines go to the input line as in the desktop program (plain text, /me, /nick,\n"
        "/topic, /away, /help ...). Lines beginning with a dot and one of these words are the\n"
        "terminal's own:\n"
        "  .users            list the users with their status\n"
        "  .priv NICK        open the private conversation with NICK (as a double-click on the\n"
        "                    user does: shows it and asks for a direct path)\n"
        "  .pm NICK TEXT     send TEXT (a line or a /me, /b ... command) to NICK privately;\n"
        "                    private lines print with the pane NICK+ADDRESS; to a user who is\n"
        "                    not in the room the line waits (see .pending)\n"
        "  .close NICK       hide the conversation with NICK (it keeps its history)\n"
        "  .send NICK PATH   offer the file at PATH to NICK, or the whole folder when PATH is\n"
        "                    one; an incoming offer is a question: .yes saves it in the\n"
        "                    download folder (--downloads DIR, else the setting DefaultDir,\n"
        "                    else the user's Downloads folder; a folder arrives as a folder of "
        "its\n"
        "                    name there), .no refuses it; replacing an existing file, or\n"
        "                    files in a folder that exists, takes a second .yes\n"
        "  .cancel up|down   cancel the running upload or download\n"
        "  .yes, .no         answer the oldest open question\n"
        "  .get [NAME]       show a setting (all of them without NAME)\n"
        "  .set NAME VALUE   change a setting as the options dialog does (1/0 for on/off; the\n"
        "                    rest of the line is the value); a bad value changes nothing;\n"
        "                    Sounds/ADDRESS is the private sound of one address; \"LAN\" 0\n"
        "                    switches to server mode at once, 1 back to the LAN\n"
        "  .find TEXT        print the public lines that contain TEXT (any letter case)\n"
        "  .say TEXT         type TEXT as it stands (for a line that begins with a dot; a\n"
        "                    line beginning with two dots and a letter is said with one dot\n"
        "                    less). A dot and a word that is none of these is not sent: the\n"
        "                    program says so\n"
        "  .connect          server mode: connect to the relay server and log in\n"
        "  .disconnect       server mode: leave the room and close the server session\n"
        "                    (JSON: \"server\" events with \"state\", \"text\", \"tls\" and\n"
        "                    \"fingerprint\")\n"
        "  .trust-server     server mode: accept the relay's changed certificate (state\n"
        "                    certificate-changed) and connect again\n"
        "  .password         server mode: change the password this copy logs in with; type\n"
        "                    the new one on the next line (not shown on a terminal; an empty\n"
        "                    line cancels). It is kept in the keyring (without one, or with\n"
        "                    --password-file: for this run only) and counts from the next\n"
        "                    login. The relay's account is not changed: its operator does\n"
        "                    that (murmurax-relay --add-user). A password asked for at\n"
        "                    start-up or after a refused login is answered the same way.\n"
        "                    (JSON: \"password\" events with \"state\" asked, kept, run or\n"
        "                    unchanged and \"text\")\n"
        "  .quit             leave the room and end the program\n");
    return commands + StatusCommands::help() + KeyCommands::help() + HistoryCommands::help() +
           QStringLiteral("End of input, Ctrl+C and SIGTERM also leave the room in order.\n");
}

// The result is 0 when another copy already runs, 1 when the session closed itself during
// FirstProcedure, and nothing when the copy goes on in the event loop. In the last case the object
// must stay alive, since every connection made here targets it or its members.
std::optional<int> TerminalProgram::start() {
    ProgramLaunch launch = ProgramLaunch::prepare(m_options);
    // When another copy holds the instance, its message goes to stderr and the exit code is 0.
    if (!launch.mayRun) {
        std::fprintf(stderr, "%s\n", qPrintable(launch.alreadyRunningMessage()));
        return 0;
    }
    m_settings = std::move(launch.settings);
    m_instance = std::move(launch.instance);
    // The front end must exist before the session, which takes it by reference, and before the
    // connection below that brings it to front.
    m_frontEnd = std::make_unique<TerminalFrontEnd>(m_options.json, m_options.bell, m_world.out,
                                                    m_world.err);
    connect(m_instance.get(), &SingleInstance::bringToFrontRequested, m_frontEnd.get(),
            [this] { m_frontEnd->bringToFront(); });

    DatagramTransport* transport = m_world.transport;
    // Without a transport from the world, a UDP transport is made and owned by m_udp; a transport
    // from the world is only used.
    if (!transport) {
        m_udp = std::make_unique<UdpTransport>();
        transport = m_udp.get();
    }
    // The member system clock serves when the world hands in none.
    Clock& clock = m_world.clock ? *m_world.clock : m_systemClock;
    m_session = std::make_unique<MXSession>(clock, *transport, *m_settings, *m_frontEnd,
                                            launch.paths, launch.environment);
    m_frontEnd->watchUsers(m_session->users());
    // The command helpers take the session and front end by reference, so they are created only
    // after both exist.
    m_statusCommands = std::make_unique<StatusCommands>(*m_session, *m_frontEnd);
    m_keyCommands = std::make_unique<KeyCommands>(*m_session, *m_frontEnd);
    m_historyCommands = std::make_unique<HistoryCommands>(*m_session, *m_frontEnd);
    // Private conversations and transfers are watched before FormCreate and FirstProcedure run, so
    // the events those calls raise are already printed.
    watchPrivate();
    m_transfers = std::make_unique<TerminalTransfers>(*m_session, *m_frontEnd,
                                                      m_options.downloadsDir, m_options.json);
    // The connection is queued, so the exit takes effect after the slot that asked for it has
    // returned rather than from inside the front end's own call.
    connect(
        m_frontEnd.get(), &TerminalFrontEnd::quitRequested, qApp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    // With packet tracing, each routed packet is printed both as a JSON event and as a plain line
    // with its type and sender address.
    if (m_options.tracePackets) {
        connect(&m_session->dispatcher(), &Dispatcher::packetRouted, this,
                [this](const Received& r) {
                    m_frontEnd->printEvent(JsonEvents::packet(r, m_session->args().Nick(r)));
                    m_frontEnd->printPlain(
                        QStringLiteral("* packet %1 from %2")
                            .arg(QString::fromLatin1(r.packet.PacketType), r.fromIP));
                });
    }
    // "/lstpriv.visible true" and its kind: the terminal prints the list once.
    connect(&m_session->inputLine(), &InputLine::diagnosticListRequested, this,
            [this](const QString& name, bool visible) {
                if (visible)
                    printList(name);
            });
    connect(m_session.get(), &MXSession::started, this,
            [this] { m_frontEnd->printEvent(JsonEvents::state(QStringLiteral("running"))); });

    m_session->FormCreate();
    // The hint is read from the session's language table once FormCreate has run.
    m_frontEnd->setPasswordHint(m_session->language().LngToStr0(606, 0));
    connect(m_frontEnd.get(), &TerminalFrontEnd::secretLineWanted, this, [this](bool wanted) {
        // The reader does not exist before start() reaches its end, and never exists when the
        // world reads no standard input; a request made before then is caught up when the reader
        // is created.
        if (m_stdin)
            m_stdin->setEcho(!wanted);
    });
    // The password source and server events are set up before FirstProcedure, so anything it asks
    // or reports about the server is already handled.
    watchServer();
    m_session->FirstProcedure();
    // A session that closed during its first procedure ends the program with exit code 1.
    if (m_session->closed())
        return 1;

    // A world that reads no standard input types its lines through typeLine and gets no signal
    // watcher either.
    if (!m_world.readsStandardInput)
        return std::nullopt;
    m_stdin = std::make_unique<StdinReader>();
    connect(m_stdin.get(), &StdinReader::lineRead, this, &TerminalProgram::handleLine);
    connect(m_stdin.get(), &StdinReader::endOfInput, this, &TerminalProgram::close);
    // A secret line asked for before the reader existed found no reader to switch echo off; this
    // applies it now.
    m_stdin->setEcho(!m_frontEnd->secretLinePending());
    m_signals = std::make_unique<SignalWatcher>();
    // End of input and termination signals both go through close(), so the room is left in order
    // instead of the process just ending.
    connect(m_signals.get(), &SignalWatcher::terminateRequested, this, &TerminalProgram::close);
    return std::nullopt;
}

void TerminalProgram::exception(const QString& message) {
    // The session may be missing when start() has not run or returned before creating it, hence
    // the check here and in close().
    if (m_session)
        m_session->ApplicationException(message);
}

void TerminalProgram::close() {
    // A session already closed is not closed again, so end of input after .quit does nothing.
    if (m_session && !m_session->closed())
        m_session->FormClose();
}

void TerminalProgram::handleLine(const QString& line) {
    // Lines that arrive after the session closed are dropped.
    if (m_session->closed())
        return;
    // When the front end takes the line as the secret line it is waiting for, the line is neither
    // parsed nor sent.
    if (m_frontEnd->takeSecretLine(line))
        return;
    // A dot and a letter begin a command of ours; two dots and a letter say the line with one
    // dot less. Any other line goes to the input line as typed.
    const auto dotWord = [](QStringView text) {
        // A dot word is a dot followed by a letter; "." alone, ". x" and ".5" are not dot words
        // and go out as typed.
        return text.size() > 1 && text[0] == u'.' && text[1].isLetter();
    };
    // Two dots and a letter: "..hello" loses its first dot and is typed as ".hello", so a line can
    // begin with a dot word without being taken as a command.
    if (line.startsWith(u'.') && dotWord(QStringView(line).mid(1))) {
        m_session->typeLine(line.mid(1));
        return;
    }
    if (!dotWord(line)) {
        // /help is caught here in any letter case and with anything after it, so the terminal
        // prints its own help instead of passing the line on.
        if (line.section(u' ', 0, 0).toLower() == u"/help")
            printHelp();
        else
            m_session->typeLine(line);
        return;
    }
    // The word is everything before the first space and rest everything after it, unchanged; ".pm
    // bob hi there" gives ".pm" and "bob hi there".
    const QString word = line.section(u' ', 0, 0);
    const QString rest = line.section(u' ', 1);
    // An unknown dot word is never sent to the room; the error names the word.
    if (!runCommand(word, rest))
        m_frontEnd->showError(m_session->language().LngToStr1(876, 0, word));
}

void TerminalProgram::usage(const QString& syntax) {
    m_frontEnd->showError(m_session->language().LngToStr1(875, 0, syntax));
}

// Order matters: the terminal's own words come first, then TerminalTransfers, then the server
// words, then the status, key and history helpers, each returning true only for a word it takes. A
// word claimed earlier never reaches a later helper. Every branch that takes a word returns true,
// even when it only printed a usage or error message.
bool TerminalProgram::runCommand(const QString& word, const QString& rest) {
    const LanguageTable& lng = m_session->language();
    if (word == u".quit") {
        close();
    } else if (word == u".users") {
        printUsers();
    } else if (word == u".yes" || word == u".no") {
        // When answer() returns false, an error is shown instead.
        if (!m_frontEnd->answer(word == u".yes"))
            m_frontEnd->showError(lng.LngToStr0(877, 0));
    } else if (word == u".priv" || word == u".close") {
        const QString nick = rest.trimmed();
        if (nick.isEmpty()) {
            usage(word + QStringLiteral(" NICK"));
        } else if (word == u".priv") {
            // ListView1DblClick does what a double-click on the user does; a negative result gives
            // an error naming the nick.
            if (m_session->privateMessages().ListView1DblClick(nick) < 0)
                m_frontEnd->showError(lng.LngToStr1(878, 0, nick));
        } else if (const int index = conversationWith(nick, false); index >= 0) {
            m_session->privateMessages().registry().hide(index);
        } else {
            m_frontEnd->showError(lng.LngToStr1(879, 0, nick));
        }
    } else if (word == u".pm") {
        const QString nick = rest.section(u' ', 0, 0);
        const QString text = rest.section(u' ', 1);
        // The nick is the first word and the text the remainder. conversationWith creates a
        // conversation only for a user now in the list.
        int index = nick.isEmpty() ? -1 : conversationWith(nick, true);
        // Somebody not seen in this run: the line waits for him under his nick alone.
        if (index < 0 && !nick.isEmpty() && m_session->history().available())
            index = m_session->privateMessages().registry().FindOrCreatePriv(nick, QString());
        // With an unknown nick and no history available, index stays negative and the error naming
        // the nick is shown.
        if (nick.isEmpty() || text.isEmpty())
            usage(QStringLiteral(".pm NICK TEXT"));
        else if (index < 0)
            m_frontEnd->showError(lng.LngToStr1(357, 0, nick));
        else
            m_session->privateMessages().SendPrivLine(index, text);
    } else if (word == u".get") {
        // .get passes only the first word of rest, which may be empty.
        runGetCommand(*m_session, *m_frontEnd, rest.section(u' ', 0, 0));
    } else if (word == u".set") {
        // .set passes the whole rest on, so the value may contain spaces; only a missing name is
        // checked here.
        if (rest.section(u' ', 0, 0).isEmpty())
            usage(QStringLiteral(".set NAME VALUE"));
        else
            runSetCommand(*m_session, *m_frontEnd, rest);
    } else if (word == u".find") {
        printFound(rest);
    } else if (m_transfers->handleLine(word, rest)) {
    } else if (word == u".password") {
        m_session->server().askNewPassword();
    } else if (word == u".connect" || word == u".disconnect" || word == u".trust-server") {
        ServerConnection& server = m_session->server();
        // The server words act only in server mode; in LAN mode each of them gives the same error.
        if (m_session->LanMode())
            m_frontEnd->showError(lng.LngToStr0(561, 0));
        else if (word == u".connect")
            server.connectToServer();
        else if (word == u".trust-server")
            server.trustServer();
        else
            server.disconnectFromServer();
    } else if (m_statusCommands->handle(word, rest)) {
    } else if (m_keyCommands->handle(word, rest)) {
    } else if (m_historyCommands->handle(word, rest)) {
    } else if (word == u".say") {
        // .say types rest exactly, including a leading dot, which is the way to send a line that
        // begins with a dot word.
        if (rest.isEmpty())
            usage(QStringLiteral(".say TEXT"));
        else
            m_session->typeLine(rest);
    } else {
        // Returning false lets handleLine report the unknown word.
        return false;
    }
    return true;
}

void TerminalProgram::printHelp() {
    // The input line's help without the desktop program's keys, and where ours are listed.
    const QString rule(33, u'=');
    m_session->addSystemLine(rule);
    m_session->addSystemLine(m_session->language().LngToStr0(880, 0));
    m_session->addSystemLine(rule);
}

void TerminalProgram::watchServer() {
    // Set in LAN mode too: ".set LAN 0" switches to server mode at once.
    ServerConnection& server = m_session->server();
    // A password file from the options takes precedence over the keyring, whose entry is keyed by
    // this server connection.
    if (!m_options.passwordFile.isEmpty())
        server.setPasswordSource(std::make_unique<PasswordFile>(m_options.passwordFile));
    else
        server.setPasswordSource(std::make_unique<KeyringPassword>(KeyringPassword::keyOf(server)));
    connect(&server, &ServerConnection::passwordChanged, this,
            [this](const QString& outcome, const QString& text) {
                m_frontEnd->printEvent(JsonEvents::password(outcome, text));
            });
    connect(&server, &ServerConnection::stateChanged, this,
            [this, &server](ServerConnection::State state, const QString& text) {
                // Each state change prints the state's name and text together with the
                // connection's TLS flag and fingerprint as they are at that moment.
                m_frontEnd->printEvent(JsonEvents::server(ServerConnection::stateName(state), text,
                                                          server.tls(), server.fingerprint()));
            });
}

void TerminalProgram::watchPrivate() {
    PrivateRegistry& registry = m_session->privateMessages().registry();
    // report prints the conversation's JSON event and returns a copy of it, because a lambda's
    // deduced return type drops the reference; the slots below use that copy after printing.
    const auto report = [this, &registry](const QString& action, int index) {
        const PrivateConversation& c = registry.at(index);
        m_frontEnd->printEvent(JsonEvents::privateWindow(action, c));
        return c;
    };
    // A new conversation also gets a plain line with its nick, address and pane key.
    connect(&registry, &PrivateRegistry::created, this, [this, report](int index) {
        const PrivateConversation c = report(QStringLiteral("created"), index);
        m_frontEnd->printPlain(QStringLiteral("* conversation with %1 at %2 (pane <%3>)")
                                   .arg(c.PeerNick, c.PeerIP, c.key()));
    });
    connect(&registry, &PrivateRegistry::showRequested, this,
            [report](int index) { report(QStringLiteral("show"), index); });
    // Only transitions print plain lines. The last printed state is kept per registry index, and
    // an index not seen before counts as false, so a conversation that starts with no direct path
    // and unsealed prints nothing until one of these turns true.
    connect(&registry, &PrivateRegistry::changed, this, [this, report](int index) {
        const PrivateConversation c = report(QStringLiteral("changed"), index);
        if (c.directPathShown != m_directPathShown.value(index)) {
            m_directPathShown[index] = c.directPathShown;
            m_frontEnd->printPlain(QStringLiteral("* <%1> %2")
                                       .arg(c.key(), c.directPathShown
                                                         ? QStringLiteral("direct path")
                                                         : QStringLiteral("no direct path")));
        }
        if (c.sealed != m_sealedShown.value(index)) {
            m_sealedShown[index] = c.sealed;
            m_frontEnd->printPlain(
                QStringLiteral("* <%1> %2")
                    .arg(c.key(), m_session->language().LngToStr0(c.sealed ? 783 : 784, 0)));
        }
    });
    // Only changes to the Nick setting are reported; all other setting changes are ignored here.
    connect(&m_session->settings(), &Settings::changed, this, [this](const QString& name) {
        if (name != u"Nick")
            return;
        m_frontEnd->printEvent(JsonEvents::nick(m_session->settings().Nick()));
        m_frontEnd->printPlain(
            QStringLiteral("* your nick is now %1").arg(m_session->settings().Nick()));
    });
}

// A nick in the user list is matched by nick and address together, so a conversation with that
// nick at another address is not taken; with create set, one is made at the user's address.
int TerminalProgram::conversationWith(const QString& nick, bool create) {
    PrivateRegistry& registry = m_session->privateMessages().registry();
    const int row = m_session->users().LVFindItem(nick);
    if (row >= 0) {
        const TUserRow& user = m_session->users().row(row);
        const int index = registry.find(user.Nick, user.IP);
        if (index >= 0 || !create)
            return index;
        return registry.FindOrCreatePriv(user.Nick, user.IP);
    }
    // A nick not in the list falls back to the registry, newest index first and ignoring letter
    // case. Here nothing is created, even when create is set.
    for (int i = registry.count() - 1; i >= 0; --i)
        if (registry.at(i).PeerNick.compare(nick, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TerminalProgram::printFound(const QString& text) {
    const LanguageTable& lng = m_session->language();
    // An empty search text prints only an error, with no event.
    if (text.isEmpty()) {
        m_frontEnd->showError(lng.LngToStr0(462, 0));
        return;
    }
    // The lines come from the front end's record of public lines.
    const QStringList found = m_frontEnd->publicHistory().find(text);
    m_frontEnd->printEvent(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("found")},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("lines"), QJsonArray::fromStringList(found)}});
    for (const QString& line : found)
        m_frontEnd->printPlain(line);
    // The closing count line is picked by plural form from the number of lines found and includes
    // the search text.
    m_frontEnd->printPlain(lng.LngPlural(888, found.size(), text));
}

void TerminalProgram::printList(const QString& name) {
    // This runs only when a list is asked to become visible, so each request prints the list once.
    // An empty list still gets its event and a "* " line naming it.
    const QStringList items = DiagnosticListItems(*m_session, name);
    m_frontEnd->printEvent(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("list")},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("items"), QJsonArray::fromStringList(items)}});
    for (const QString& item : items)
        m_frontEnd->printPlain(QStringLiteral("* %1: %2").arg(name, item));
    if (items.isEmpty())
        m_frontEnd->printPlain(QStringLiteral("* ") +
                               m_session->language().LngToStr1(881, 0, name));
}

void TerminalProgram::printUsers() {
    const UserListModel& users = m_session->users();
    // Each user gives a JSON event with its image index and a row of nick, address and status
    // words. The totals follow once after the loop, also for an empty list.
    for (int i = 0; i < users.count(); ++i) {
        const TUserRow& row = users.row(i);
        m_frontEnd->printEvent(
            JsonEvents::user(QStringLiteral("listed"), row, users.ImageIndex(i)));
        m_frontEnd->printColumns({row.Nick, row.IP, statusWords(row.UserStatus)});
    }
    m_frontEnd->printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("users")},
                                       {QStringLiteral("count"), users.count()}});
    m_frontEnd->printPlain(m_session->language().LngPlural(891, users.count()));
}

} // namespace mx
