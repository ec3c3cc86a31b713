// A small program on the real UDP transport for the namespace tests: it listens on the LAN port,
// sends what it is told, and prints every packet it hears as "RECV <sender> <text>".
#include "protocol/PacketSender.h"
#include "protocol/Scrambler.h"
#include "protocol/UdpTransport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace mx;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("local"), QStringLiteral("Address to send from."),
                      QStringLiteral("address")});
    parser.addOption({QStringLiteral("broadcast"), QStringLiteral("Text to broadcast."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("unicast"),
                      QStringLiteral("address=text to send to one peer."),
                      QStringLiteral("target")});
    parser.addOption({QStringLiteral("send-after"), QStringLiteral("Wait before sending (ms)."),
                      QStringLiteral("ms"), QStringLiteral("500")});
    parser.addOption({QStringLiteral("run-for"), QStringLiteral("Quit after (ms)."),
                      QStringLiteral("ms"), QStringLiteral("2000")});
    parser.process(app);

    UdpTransport udp;
    ProtocolKeys keys;
    PacketSender sender(udp, keys);
    sender.setLocalAddress(parser.value(QStringLiteral("local")));
    if (!udp.listen()) {
        std::fprintf(stderr, "listen failed: %s\n", qPrintable(udp.errorString()));
        return 1;
    }
    QObject::connect(&udp, &DatagramTransport::datagramReceived,
                     [&](const QByteArray& data, const QString& from) {
                         std::printf("RECV %s %s\n", qPrintable(from),
                                     Szyfruj(data, keys.packetKey).constData());
                         std::fflush(stdout);
                     });
    QObject::connect(&sender, &PacketSender::sendFailed, [](const QString& error) {
        std::printf("FAIL %s\n", qPrintable(error));
        std::fflush(stdout);
    });
    QTimer::singleShot(parser.value(QStringLiteral("send-after")).toInt(), [&] {
        if (parser.isSet(QStringLiteral("broadcast")))
            sender.WyslijPakiet(parser.value(QStringLiteral("broadcast")).toUtf8());
        const QString target = parser.value(QStringLiteral("unicast"));
        if (!target.isEmpty()) {
            const auto parts = target.split(QLatin1Char('='));
            sender.WyslijPakietP2P(parts.value(1).toUtf8(), parts.value(0));
        }
    });
    QTimer::singleShot(parser.value(QStringLiteral("run-for")).toInt(), &app,
                       &QCoreApplication::quit);
    return app.exec();
}
