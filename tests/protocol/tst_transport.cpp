/*
 * Tests for the send path and for stream framing. PacketSender scrambles each packet. In LAN mode
 * it sends the packet as a datagram through a MemoryTransport on a MemoryNetwork, which holds
 * datagrams until deliver() is called. In server mode it writes length-prefixed frames to a
 * StreamSession and queues them while the session is connecting or the login is pending.
 * TcpFrameCodec is also tested on its own for encoding, for splitting a byte stream into frames,
 * and for its size limit.
 */
#include "TestSupport.h"
#include "protocol/MemoryNetwork.h"
#include "protocol/PacketSender.h"
#include "protocol/Scrambler.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"

#include <QSignalSpy>
#include <QTest>

using namespace mx;
using mx::test::bytes;

namespace {

// A relay session whose state the test sets; records what is written.
class FakeSession final : public StreamSession {
public:
    // state() returns whatever setState last set, starting from Closed. write accepts every byte
    // and records each call as one entry.
    State state() const override { return m_state; }
    qint64 write(const QByteArray& data) override {
        written.append(data);
        return data.size();
    }
    QString peerAddress() const override { return QStringLiteral("10.0.0.9"); }
    // Emits stateChanged so that a sender attached to this session can react, for example by
    // flushing its queue on Connected.
    void setState(State state) {
        m_state = state;
        Q_EMIT stateChanged(state);
    }
    QByteArrayList written;

private:
    State m_state = State::Closed;
};

} // namespace

class TransportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void broadcastReachesEveryoneIncludingTheSender() {
        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        MemoryTransport b(lan, QStringLiteral("10.0.0.2"));
        a.listen();
        b.listen();
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        QSignalSpy atA(&a, &DatagramTransport::datagramReceived);
        QSignalSpy atB(&b, &DatagramTransport::datagramReceived);

        sender.WyslijPakiet("hello");
        QCOMPARE(a.sent().front().second, QStringLiteral("255.255.255.255"));
        QCOMPARE(atB.count(), 0); // nothing arrives inside the send
        // deliver returns the number of datagrams it moved: one broadcast counts once even though
        // two transports receive it.
        QCOMPARE(lan.deliver(), 1);

        QCOMPARE(atA.count(), 1);
        QCOMPARE(atB.count(), 1);
        // Receivers get the bytes scrambled with "Murmurax", together with the sender's address.
        QCOMPARE(atB.at(0).at(0).toByteArray(), Szyfruj("hello", "Murmurax"));
        QCOMPARE(atB.at(0).at(1).toString(), QStringLiteral("10.0.0.1"));
        // BytesSent counts the 5 scrambled bytes, since scrambling keeps the length.
        QCOMPARE(sender.BytesSent, 5);
    }

    void unicastReachesOnlyItsPeer() {
        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        MemoryTransport b(lan, QStringLiteral("10.0.0.2"));
        MemoryTransport c(lan, QStringLiteral("10.0.0.3"));
        for (auto* t : {&a, &b, &c})
            t->listen();
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        QSignalSpy atB(&b, &DatagramTransport::datagramReceived);
        QSignalSpy atC(&c, &DatagramTransport::datagramReceived);

        // A unicast goes only to the one address given, so c receives nothing.
        sender.WyslijPakietP2P("psst", QStringLiteral("10.0.0.2"));
        lan.deliver();
        QCOMPARE(atB.count(), 1);
        QCOMPARE(atC.count(), 0);
    }

    void failedSendIsReportedAndNotCounted() {
        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        // Sending to an unreachable address fires sendFailed with a message that names the
        // address, and BytesSent stays at 0.
        lan.setUnreachable(QStringLiteral("10.9.9.9"));
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        QSignalSpy failures(&sender, &PacketSender::sendFailed);

        sender.WyslijPakietP2P("x", QStringLiteral("10.9.9.9"));
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.at(0).at(0).toString().contains(QStringLiteral("10.9.9.9")));
        QCOMPARE(sender.BytesSent, 0);
    }

    void serverModeFramesAndNeverUnicasts() {
        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        FakeSession session;
        // In server mode, datagram unicasts are not sent at all, and WyslijPakiet writes to the
        // session instead.
        sender.setLanMode(false);
        sender.setSessionKey("KEY");
        sender.setStreamSession(&session);
        QSignalSpy notConnected(&sender, &PacketSender::notConnected);

        sender.WyslijPakietP2P("psst", QStringLiteral("10.0.0.2"));
        QVERIFY(a.sent().empty());

        // While the session is Connecting, packets are queued. The change to Connected flushes
        // both of them in order.
        session.setState(StreamSession::State::Connecting);
        sender.WyslijPakiet("first");
        sender.WyslijPakiet("second");
        QVERIFY(session.written.isEmpty());
        session.setState(StreamSession::State::Connected);
        QCOMPARE(session.written.size(), 2);
        // Each frame is a 2-byte length, low byte first (5 here), followed by the text scrambled
        // with "Murmurax" plus the session key.
        QCOMPARE(session.written.at(0), WordToStr(5) + Szyfruj("first", "MurmuraxKEY"));
        // BytesSent counts whole frames: 2 + 5 for "first" and 2 + 6 for "second", 15 bytes in
        // all.
        QCOMPARE(sender.BytesSent, 7 + 8);
        QVERIFY(a.sent().empty());
        QCOMPARE(notConnected.count(), 0);
    }

    void queueWaitsForTheLoginUpToItsBound() {
        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        FakeSession session;
        sender.setLanMode(false);
        sender.setStreamSession(&session);
        sender.setLoggedIn(false);
        QSignalSpy dropped(&sender, &PacketSender::packetDropped);
        // Sending two more packets than QueueLimit makes two of them refused. packetDropped
        // carries the packet type, which is the text up to the first NUL.
        for (int i = 0; i < PacketSender::QueueLimit + 2; ++i)
            sender.WyslijPakiet(bytes("TPublic\0") + QByteArray::number(i));
        QCOMPARE(dropped.count(), 2);
        QCOMPARE(dropped.at(0).at(0).toByteArray(), QByteArray("TPublic"));

        // Connected but not logged in: only the login itself goes out, under the new key.
        session.setState(StreamSession::State::Connected);
        sender.setSessionKey("K2");
        sender.sendOverSession("TLogin");
        QCOMPARE(session.written.size(), 1);
        // Marking the login as done flushes the queue. Queued packets are scrambled with K2, a key
        // set after they were queued, so scrambling happens at flush time.
        sender.setLoggedIn(true);
        QCOMPARE(session.written.size(), 1 + PacketSender::QueueLimit);
        QCOMPARE(session.written.at(1),
                 *TcpFrameCodec::encode(Szyfruj(bytes("TPublic\0") + "0", "MurmuraxK2")));
    }

    // The first packet sent while Connecting is queued. Once queueing is turned off, the second
    // packet is refused with notConnected. Closing the session then drops the queued packet,
    // reports it through packetDropped, and leaves the queue empty.
    void withoutQueueingPacketsAreDroppedAsNotConnected() {
        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        FakeSession session;
        sender.setLanMode(false);
        sender.setStreamSession(&session);
        QSignalSpy notConnected(&sender, &PacketSender::notConnected);
        QSignalSpy dropped(&sender, &PacketSender::packetDropped);
        session.setState(StreamSession::State::Connecting);
        sender.WyslijPakiet("one");
        sender.setQueueing(false);
        sender.WyslijPakiet("two");
        QCOMPARE(notConnected.count(), 1);
        session.setState(StreamSession::State::Closed);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(sender.queued(), 0);
    }

    void deframesChunks() {
        TcpFrameCodec codec;
        const QByteArray three = *TcpFrameCodec::encode("abc") + *TcpFrameCodec::encode("") +
                                 *TcpFrameCodec::encode("de");
        // Three frames arriving in one chunk, one of them empty, come out in order. The empty
        // frame still gives an entry, and nothing is left in the buffer.
        QCOMPARE(codec.feed(three), (QByteArrayList{"abc", "", "de"}));
        QCOMPARE(codec.buffered(), 0);
    }

    void keepsIncompleteFrames() {
        TcpFrameCodec codec;
        // The frame is 2 length bytes plus 11 text bytes. Feeding 1 byte, then 5, then the
        // remaining 7 plus the first 3 bytes of the next copy completes one frame and leaves those
        // 3 bytes buffered. The last feed then completes the second frame.
        const QByteArray frame = *TcpFrameCodec::encode("hello world");
        QVERIFY(codec.feed(frame.left(1)).isEmpty()); // a lone length byte waits
        QVERIFY(codec.feed(frame.mid(1, 5)).isEmpty());
        QCOMPARE(codec.feed(frame.mid(6) + frame.left(3)), QByteArrayList{"hello world"});
        QCOMPARE(codec.buffered(), 3);
        QCOMPARE(codec.feed(frame.mid(3)), QByteArrayList{"hello world"});
    }

    void refusesOversizedFrames() {
        QString error;
        // The 2-byte length limits payloads to 65535 bytes. 65536 fails, and the error text names
        // the size.
        QVERIFY(TcpFrameCodec::encode(QByteArray(65535, 'x')).has_value());
        QVERIFY(!TcpFrameCodec::encode(QByteArray(65536, 'x'), &error).has_value());
        QVERIFY(error.contains(QStringLiteral("65536")));

        MemoryNetwork lan;
        MemoryTransport a(lan, QStringLiteral("10.0.0.1"));
        ProtocolKeys keys;
        PacketSender sender(a, keys);
        FakeSession session;
        session.setState(StreamSession::State::Connected);
        sender.setLanMode(false);
        sender.setStreamSession(&session);
        QSignalSpy failures(&sender, &PacketSender::sendFailed);
        // An oversized packet fails at framing: sendFailed fires and nothing is written to the
        // session.
        sender.WyslijPakiet(QByteArray(70000, 'x'));
        QCOMPARE(failures.count(), 1);
        QVERIFY(session.written.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
