// murmurax-relay: the relay server that MurMurax copies in server mode log into.
#include "common/Clock.h"
#include "server/RelayCertificate.h"
#include "server/RelayConfig.h"
#include "server/RelayServer.h"
#include "server/RelayUserFile.h"
#include "shell/SignalWatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// One session needs one descriptor; the usual soft limit of 1,024 is below the default maximum.
void raiseDescriptorLimit() {
#ifdef Q_OS_UNIX
    // Only the soft limit is raised, and only up to the hard maximum; a failing setrlimit leaves
    // the old limit and the relay still starts.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

// One line of standard input without its line break; on a terminal asked for without echo.
std::optional<QString> readSecretLine(const char* prompt) {
#ifdef Q_OS_UNIX
    // On a terminal the prompt goes to standard error, so standard output keeps only the result;
    // piped input gets no prompt and echo is left as it is.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        // The saved settings are put back after reading; TCSAFLUSH drops input typed before the
        // change takes effect.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#else
    const bool terminal = false;
#endif
    QByteArray line;
    int c = 0;
    // Reads byte by byte up to the line break or the end of input; the line break is not kept.
    while ((c = std::getchar()) != EOF && c != '\n')
        line += char(c);
#ifdef Q_OS_UNIX
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // With echo off the user's Enter printed nothing, so this line break ends the prompt line.
        std::fputc('\n', stderr);
    }
#endif
    // Drops the carriage return of a CR LF line, such as input piped from a file with Windows line
    // ends.
    if (line.endsWith('\r'))
        line.chop(1);
    // End of input with nothing read gives no value, while an empty line gives an empty string;
    // addUser refuses both.
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(line);
}

// --add-user: the password from standard input (twice on a terminal), then the file.
int addUser(const mx::RelayOptions& options) {
    const std::optional<QString> password = readSecretLine("Password: ");
    if (!password || password->isEmpty()) {
        std::fputs("murmurax-relay: no password given; nothing was changed\n", stderr);
        return 1;
    }
#ifdef Q_OS_UNIX
    // Two optionals are compared, so a second read that hits end of input (nullopt) also counts as
    // differing.
    if (isatty(STDIN_FILENO) && readSecretLine("Again: ") != password) {
        std::fputs("murmurax-relay: the two passwords differ; nothing was changed\n", stderr);
        return 1;
    }
#endif
    bool replaced = false;
    QString error;
    // replaced tells whether the name already had an entry, which picks the wording of the success
    // line.
    if (!mx::RelayUserFile::addUser(options.usersFile, options.addUser, *password,
                                    options.addUserCodePage, &replaced, &error)) {
        std::fprintf(stderr, "murmurax-relay: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %s %s (the relay reads it at its next start)\n", qPrintable(options.usersFile),
                replaced ? "new password for" : "added", qPrintable(options.addUser));
    return 0;
}

// JSON mode writes one compact object per line with no time stamp; text mode writes the local ISO
// time, the kind, then each non-empty field, separated by spaces.
void print(const mx::RelayEvent& event, bool json) {
    QByteArray line;
    if (json) {
        QJsonObject object{{QStringLiteral("event"), QStringLiteral("relay")},
                           {QStringLiteral("kind"), event.kind}};
        if (!event.nick.isEmpty())
            object.insert(QStringLiteral("nick"), event.nick);
        if (!event.address.isEmpty())
            object.insert(QStringLiteral("address"), event.address);
        if (!event.text.isEmpty())
            object.insert(QStringLiteral("text"), event.text);
        line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    } else {
        QStringList parts{QDateTime::currentDateTime().toString(Qt::ISODate), event.kind};
        for (const QString& part : {event.nick, event.address, event.text}) {
            if (!part.isEmpty())
                parts << part;
        }
        line = parts.join(u' ').toUtf8();
    }
    line += '\n';
    // Written with an explicit byte count and flushed at once, so every event reaches a pipe
    // without waiting for the buffer to fill.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Qt's GLib event loop removes a socket notifier in time proportional to the number of
    // sockets, and every write toggles one: with 1,000 sessions that cost most of the relay's
    // time. The plain poll loop keeps the notifiers in a hash.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("murmurax-relay"));

    mx::RelayOptions options = mx::RelayOptions::parse(app.arguments().mid(1));
    if (options.help) {
        std::fputs(qPrintable(mx::RelayOptions::helpText()), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "murmurax-relay: %s\n", qPrintable(options.error));
        return 2;
    }
    // Making a certificate and adding a user are one-shot actions that end the program before the
    // server is created; a certificate request is handled first.
    if (!options.makeCertDir.isEmpty()) {
        QString error;
        const auto fingerprint =
            mx::RelayCertificate::make(options.makeCertDir, QHostInfo::localHostName(), &error);
        if (!fingerprint) {
            std::fprintf(stderr, "murmurax-relay: %s\n", qPrintable(error));
            return 1;
        }
        // The folder fills the first four %s and the fingerprint the fifth.
        std::printf("Wrote %s/relay.key (owner only) and %s/relay.crt.\n"
                    "Start the relay with --tls-cert %s/relay.crt --tls-key %s/relay.key\n"
                    "Certificate SHA-256 (tell your users, they see it at their first login):\n"
                    "%s\n",
                    qPrintable(options.makeCertDir), qPrintable(options.makeCertDir),
                    qPrintable(options.makeCertDir), qPrintable(options.makeCertDir),
                    qPrintable(*fingerprint));
        return 0;
    }
    if (!options.addUser.isEmpty())
        return addUser(options);
    // Raised only when the relay really serves, before any session opens a socket.
    raiseDescriptorLimit();

    mx::SystemClock clock;
    mx::RelayServer server(std::move(options.config), clock);
    // Copied into a local so that the lambda captures a bool, not options, whose config was just
    // moved out.
    const bool json = options.json;
    QObject::connect(&server, &mx::RelayServer::event, &app,
                     [json](const mx::RelayEvent& event) { print(event, json); });
    // The event loop ends only when the server reports finished, so a terminate request ends in a
    // normal return from exec().
    QObject::connect(&server, &mx::RelayServer::finished, &app, &QCoreApplication::quit);
    mx::SignalWatcher signals;
    // Terminate requests go to the server's shutdown instead of quitting the loop directly.
    QObject::connect(&signals, &mx::SignalWatcher::terminateRequested, &server,
                     &mx::RelayServer::shutdown);
    QString error;
    // A listen failure returns 1 before exec(), so the relay never serves.
    if (!server.listen(&error)) {
        std::fprintf(stderr, "murmurax-relay: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
