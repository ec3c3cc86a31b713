// murmurax-relay: the relay server that MurMurax copies in server mode log into.
#include "common/Clock.h"
#include "server/RelayCertificate.h"
#include "server/RelayConfig.h"
#include "server/RelayServer.h"
#include "shell/SignalWatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// One session needs one descriptor; the usual soft limit of 1,024 is below the default maximum.
void raiseDescriptorLimit() {
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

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
    if (!options.makeCertDir.isEmpty()) {
        QString error;
        const auto fingerprint =
            mx::RelayCertificate::make(options.makeCertDir, QHostInfo::localHostName(), &error);
        if (!fingerprint) {
            std::fprintf(stderr, "murmurax-relay: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("Wrote %s/relay.key (owner only) and %s/relay.crt.\n"
                    "Start the relay with --tls-cert %s/relay.crt --tls-key %s/relay.key\n"
                    "Certificate SHA-256 (tell your users, they see it at their first login):\n"
                    "%s\n",
                    qPrintable(options.makeCertDir), qPrintable(options.makeCertDir),
                    qPrintable(options.makeCertDir), qPrintable(options.makeCertDir),
                    qPrintable(*fingerprint));
        return 0;
    }
    raiseDescriptorLimit();

    mx::SystemClock clock;
    mx::RelayServer server(std::move(options.config), clock);
    const bool json = options.json;
    QObject::connect(&server, &mx::RelayServer::event, &app,
                     [json](const mx::RelayEvent& event) { print(event, json); });
    QObject::connect(&server, &mx::RelayServer::finished, &app, &QCoreApplication::quit);
    mx::SignalWatcher signals;
    QObject::connect(&signals, &mx::SignalWatcher::terminateRequested, &server,
                     &mx::RelayServer::shutdown);
    QString error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "murmurax-relay: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
