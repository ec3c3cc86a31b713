#include "TerminalProgram.h"

#include "JsonEvents.h"
#include "SignalWatcher.h"
#include "StdinReader.h"
#include "TerminalFrontEnd.h"
#include "protocol/UdpTransport.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"
#include "shell/ProgramLaunch.h"
#include "shell/Settings.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

namespace mx {
namespace {

// A status code in words, for the plain user listing.
QString statusWords(int status) {
    if (status == StatusNotInRoom)
        return QStringLiteral("not in the room, unread private message");
    static const char* const away[] = {"available", "away", "typing"};
    QString words = QString::fromLatin1(away[qBound(0, status, 11) % 3]);
    if (status % 6 >= IgnoringYouMark)
        words += QStringLiteral(", ignores you");
    if (HasUnreadMark(status))
        words += QStringLiteral(", unread private message");
    return words;
}

} // namespace

TerminalProgram::TerminalProgram(ProgramOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

TerminalProgram::~TerminalProgram() = default;

QString TerminalProgram::typedCommandsHelp() {
    return QStringLiteral(
        "\nTyped lines go to the input line as in the desktop program (plain text, /me, /nick,\n"
        "/topic, /away, /help ...). Lines beginning with a dot and one of these words are the\n"
        "terminal's own:\n"
        "  .users            list the users with their status\n"
        "  .yes, .no         answer the oldest open question\n"
        "  .say TEXT         type TEXT as it stands (for a line that begins with a dot)\n"
        "  .quit             leave the room and end the program\n"
        "End of input, Ctrl+C and SIGTERM also leave the room in order.\n");
}

std::optional<int> TerminalProgram::start() {
    ProgramLaunch launch = ProgramLaunch::prepare(m_options);
    if (!launch.mayRun) {
        std::fprintf(stderr, "%s\n", qPrintable(launch.alreadyRunningMessage()));
        return 0;
    }
    m_settings = std::move(launch.settings);
    m_instance = std::move(launch.instance);
    m_frontEnd = std::make_unique<TerminalFrontEnd>(m_options.json, m_options.bell);
    connect(m_instance.get(), &SingleInstance::bringToFrontRequested, m_frontEnd.get(),
            [this] { m_frontEnd->bringToFront(); });

    m_udp = std::make_unique<UdpTransport>();
    m_session = std::make_unique<MXSession>(m_clock, *m_udp, *m_settings, *m_frontEnd, launch.paths,
                                            launch.environment);
    m_frontEnd->watchUsers(m_session->users());
    connect(
        m_frontEnd.get(), &TerminalFrontEnd::quitRequested, qApp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    if (m_options.tracePackets) {
        connect(&m_session->dispatcher(), &Dispatcher::packetRouted, this,
                [this](const Received& r) {
                    m_frontEnd->printEvent(JsonEvents::packet(r, m_session->args().Nick(r)));
                    m_frontEnd->printPlain(
                        QStringLiteral("* packet %1 from %2")
                            .arg(QString::fromLatin1(r.packet.PacketType), r.fromIP));
                });
    }
    connect(m_session.get(), &MXSession::started, this,
            [this] { m_frontEnd->printEvent(JsonEvents::state(QStringLiteral("running"))); });

    m_session->FormCreate();
    m_session->FirstProcedure();
    if (m_session->closed())
        return 1;

    m_stdin = std::make_unique<StdinReader>();
    connect(m_stdin.get(), &StdinReader::lineRead, this, &TerminalProgram::handleLine);
    connect(m_stdin.get(), &StdinReader::endOfInput, this, &TerminalProgram::close);
    m_signals = std::make_unique<SignalWatcher>();
    connect(m_signals.get(), &SignalWatcher::terminateRequested, this, &TerminalProgram::close);
    return std::nullopt;
}

void TerminalProgram::exception(const QString& message) {
    if (m_session)
        m_session->ApplicationException(message);
}

void TerminalProgram::close() {
    if (m_session && !m_session->closed())
        m_session->FormClose();
}

void TerminalProgram::handleLine(const QString& line) {
    if (m_session->closed())
        return;
    const QString word = line.section(u' ', 0, 0);
    if (word == u".quit") {
        close();
    } else if (word == u".users") {
        printUsers();
    } else if (word == u".yes" || word == u".no") {
        if (!m_frontEnd->answer(word == u".yes"))
            m_frontEnd->showError(QStringLiteral("There is no question to answer."));
    } else if (word == u".say") {
        m_session->typeLine(line.mid(5));
    } else {
        m_session->typeLine(line);
    }
}

void TerminalProgram::printUsers() {
    const UserListModel& users = m_session->users();
    for (int i = 0; i < users.count(); ++i) {
        const TUserRow& row = users.row(i);
        m_frontEnd->printEvent(
            JsonEvents::user(QStringLiteral("listed"), row, users.ImageIndex(i)));
        m_frontEnd->printPlain(
            QStringLiteral("%1\t%2\t%3").arg(row.Nick, row.IP, statusWords(row.UserStatus)));
    }
    m_frontEnd->printEvent(QJsonObject{{QStringLiteral("event"), QStringLiteral("users")},
                                       {QStringLiteral("count"), users.count()}});
    m_frontEnd->printPlain(QStringLiteral("%1 users").arg(users.count()));
}

} // namespace mx
