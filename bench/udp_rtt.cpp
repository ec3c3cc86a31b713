// Round trip of one datagram between two hosts of the test LAN, for the block-mode benchmark:
//   udp_rtt echo LOCAL PORT                      answer every datagram with a short one
//   udp_rtt ping LOCAL REMOTE PORT COUNT SIZE    send COUNT datagrams of SIZE bytes, one at a time,
//                                                and print the median round trip in microseconds
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QUdpSocket socket;
    if (args.size() == 4 && args[1] == u"echo") {
        if (!socket.bind(QHostAddress(args[2]), args[3].toUShort()))
            return 1;
        // Ends by itself after a minute without a datagram.
        while (socket.waitForReadyRead(60000)) {
            while (socket.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray data(int(socket.pendingDatagramSize()), Qt::Uninitialized);
                socket.readDatagram(data.data(), data.size(), &from, &port);
                if (data == "stop")
                    return 0;
                socket.writeDatagram(QByteArray(60, 'a'), from, port);
            }
        }
        return 0;
    }
    if (args.size() == 7 && args[1] == u"ping") {
        if (!socket.bind(QHostAddress(args[2]), 0))
            return 1;
        const QHostAddress remote(args[3]);
        const quint16 port = args[4].toUShort();
        const int count = args[5].toInt();
        const QByteArray payload(args[6].toInt(), 'x');
        std::vector<qint64> trips;
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            socket.writeDatagram(payload, remote, port);
            if (!socket.waitForReadyRead(2000))
                continue;
            while (socket.hasPendingDatagrams())
                socket.receiveDatagram();
            trips.push_back(timer.nsecsElapsed() / 1000);
        }
        socket.writeDatagram("stop", remote, port);
        if (trips.empty())
            return 1;
        std::sort(trips.begin(), trips.end());
        std::printf("%lld\n", static_cast<long long>(trips[trips.size() / 2]));
        return 0;
    }
    std::fprintf(stderr, "usage: udp_rtt echo LOCAL PORT | ping LOCAL REMOTE PORT COUNT SIZE\n");
    return 2;
}
