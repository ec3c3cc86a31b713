// A hostile folder sender for the namespace tests. It offers a folder to a receiver again and
// again, and once each offer is accepted announces one path that tries to leave the receiver's
// folder. For each it prints "REFUSED <path>" when the receiver cancelled, "IGNORED <path>"
// when nothing came back, and "ANSWERED <type> <path>" when the receiver went along with it.
#include "protocol/Packet.h"
#include "protocol/PacketSender.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "protocol/UdpTransport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <deque>

using namespace mx;

namespace {

struct Attempt {
    QByteArray type;
    QByteArray path;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("local"), QStringLiteral("Own address."), QStringLiteral("a")});
    parser.addOption({QStringLiteral("nick"), QStringLiteral("Own nick."), QStringLiteral("n")});
    parser.addOption(
        {QStringLiteral("to"), QStringLiteral("Receiver's nick."), QStringLiteral("n")});
    parser.addOption(
        {QStringLiteral("target"), QStringLiteral("Receiver's address."), QStringLiteral("a")});
    parser.addOption({QStringLiteral("absolute"),
                      QStringLiteral("An absolute path to try, outside the receiver's folder."),
                      QStringLiteral("path")});
    parser.process(app);

    const QByteArray nick = parser.value(QStringLiteral("nick")).toUtf8();
    const QByteArray to = parser.value(QStringLiteral("to")).toUtf8();
    const QString target = parser.value(QStringLiteral("target"));
    const QByteArray absolute = parser.value(QStringLiteral("absolute")).toUtf8();

    std::deque<Attempt> attempts{
        {"TForceSendFile", "\\..\\evil-parent"},
        {"TCreateFile", "\\..\\..\\evil-grandparent"},
        {"TCreateFile", "\\sub/../../evil-slash"},
        {"TCreateFile", "\\..\\evil-folder\\"},
        {"TCreateFile", "..\\evil-sibling"},
        {"TCreateFile", "evil-no-separator"},
        {"TForceSendFile", absolute},
        {"TCreateFile", "\\" + absolute},
        {"TCreateFile", "\\\\localhost\\share\\evil-unc"},
        {"TCreateFile", "C:\\evil-drive"},
        {"TCreateFile", "\\NUL"},
        {"TCreateFile", "\\a\\\\evil-empty"},
        {"TCreateFile", "\\.\\evil-dot"},
    };

    UdpTransport udp;
    ProtocolKeys keys;
    PacketSender sender(udp, keys);
    sender.setLocalAddress(parser.value(QStringLiteral("local")));
    if (!udp.listen()) {
        std::fprintf(stderr, "listen failed: %s\n", qPrintable(udp.errorString()));
        return 1;
    }
    const auto send = [&](const QByteArray& type, const QByteArray& param2,
                          const QByteArray& payload) {
        sender.WyslijPakietP2P(BuildPacket(type, RandomInt(), to, param2, Random3, nick, payload),
                               target);
    };
    const auto print = [](const char* what, const QByteArray& detail) {
        std::printf("%s %s\n", what, detail.constData());
        std::fflush(stdout);
    };

    // A packet announcing an entry before any folder was accepted must be dropped.
    send("TCreateFile", Random2, "\\evil-unasked");

    QTimer patience;
    patience.setSingleShot(true);
    patience.setInterval(3000);
    bool announced = false;
    const auto next = [&] {
        if (attempts.empty()) {
            print("DONE", {});
            app.quit();
            return;
        }
        announced = false;
        send("TSendDirRequest", "3", "Evil");
        patience.start(15000);
    };
    QObject::connect(&patience, &QTimer::timeout, [&] {
        print(announced ? "IGNORED" : "NOANSWER", attempts.front().path);
        attempts.pop_front();
        next();
    });
    QObject::connect(&udp, &DatagramTransport::datagramReceived,
                     [&](const QByteArray& data, const QString& from) {
                         if (from != target || attempts.empty())
                             return;
                         const TPacket p = ParsePacket(Szyfruj(data, keys.packetKey));
                         if (p.Param1 != nick)
                             return;
                         const Attempt& attempt = attempts.front();
                         if (p.PacketType == "TSendDirAccept" && !announced) {
                             announced = true;
                             send(attempt.type, "3", attempt.path);
                             patience.start(3000);
                         } else if (p.PacketType == "TDownloadFileCancel" && announced) {
                             print("REFUSED", attempt.path);
                             attempts.pop_front();
                             next();
                         } else if (p.PacketType == "TCreateFileOK" ||
                                    p.PacketType == "TForceSendFileAccept") {
                             print("ANSWERED", p.PacketType + ' ' + attempt.path);
                         }
                     });
    QTimer::singleShot(500, next);
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    return app.exec();
}
