// What relays tell each other through the broker: only what was encoded decodes, and a message
// the broker delivers twice is taken once.
#include "server/BrokerMessage.h"

#include <QDataStream>
#include <QTest>

using namespace mx;

class BrokerMessageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripAndDamage() {
        const BrokerMessage message{"north",
                                    7,
                                    42,
                                    BrokerMessage::Kind::ToUser,
                                    "Ann",
                                    "10.0.0.5",
                                    QByteArray("TPriv\0x", 7)};
        const QByteArray bytes = message.encode();
        const auto back = BrokerMessage::decode(bytes);
        QVERIFY(back);
        QCOMPARE(back->relayId, message.relayId);
        QCOMPARE(back->sequence, message.sequence);
        QCOMPARE(back->kind, message.kind);
        QCOMPARE(back->packet, message.packet);

        QVERIFY(!BrokerMessage::decode(bytes.left(bytes.size() - 1)));
        QVERIFY(!BrokerMessage::decode(bytes + 'x'));
        QVERIFY(!BrokerMessage::decode({}));
        // The kind follows the sequence number (42, eight bytes).
        QByteArray otherKind = bytes;
        const qsizetype kindAt = otherKind.indexOf(QByteArray::fromHex("000000000000002a")) + 8;
        QCOMPARE(otherKind[kindAt], 'P');
        otherKind[kindAt] = 'Z';
        QVERIFY(!BrokerMessage::decode(otherKind));

        const BrokerPresence presence{"north", {{"Ann", "10.0.0.5", "Female", true}}};
        const auto readBack = BrokerPresence::decode(presence.encode());
        QVERIFY(readBack && readBack->users.size() == 1 && readBack->users[0].away);
        // A relay's clean stop: nobody there; its will: lost, perhaps for a moment.
        QVERIFY(BrokerPresence::decode({}) && BrokerPresence::decode({})->users.isEmpty());
        QVERIFY(!BrokerPresence::decode({})->lastWill);
        const auto will = BrokerPresence::decode(BrokerPresence{"north", {}, true}.encode());
        QVERIFY(will && will->lastWill && will->relayId == "north" && will->users.isEmpty());
        // A count of users the payload cannot hold is not believed (nor allocated for).
        QByteArray huge;
        QDataStream out(&huge, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << QByteArray("MXP1") << QByteArray("north") << quint32(0x7fffffff);
        QVERIFY(!BrokerPresence::decode(huge));
    }

    void duplicatesAreTakenOnce() {
        BrokerDuplicates seen;
        BrokerMessage m{"north", 1, 1, BrokerMessage::Kind::Room, "Ann", "a", "p"};
        QVERIFY(seen.firstTime(m));
        QVERIFY(!seen.firstTime(m));
        m.sequence = 3;
        QVERIFY(seen.firstTime(m));
        m.sequence = 2; // late, but not seen before
        QVERIFY(seen.firstTime(m));
        QVERIFY(!seen.firstTime(m));
        // The next run of the same relay numbers from the start again.
        m.boot = 2;
        m.sequence = 1;
        QVERIFY(seen.firstTime(m));
        // Far behind the newest: counted as seen rather than remembered for ever.
        m.sequence = 1 + BrokerDuplicates::Window + 5;
        QVERIFY(seen.firstTime(m));
        m.sequence = 2;
        QVERIFY(!seen.firstTime(m));
    }
};

QTEST_GUILESS_MAIN(BrokerMessageTest)
#include "tst_brokermessage.moc"
