// Two copies of the core that seal their private lines: what crosses the wire, the classic
// fallback, a changed key, and forged, replayed and relayed sealed packets.
#include "SessionFixture.h"
#include "keys/KeyExchange.h"
#include "keys/SealedLine.h"
#include "private/PrivateLog.h"
#include "private/PrivateMessages.h"
#include "private/SealedPrivText.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "server/RelayForwarding.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

namespace {

const QString AliceIP = u"10.0.0.1"_s;
const QString BobIP = u"10.0.0.2"_s;

// Alice and Bob on one in-memory LAN, both logging private lines. Every datagram either sends
// is kept in wire, scrambled as sent and unscrambled.
struct Pair {
    std::unique_ptr<SessionFixture> alice = make(u"Alice"_s, AliceIP);
    std::unique_ptr<SessionFixture> bob = make(u"Bob"_s, BobIP);
    QList<QByteArray> wire;

    using Filter = std::function<bool(const SessionFixture& from, const TPacket& packet)>;

    static std::unique_ptr<SessionFixture> make(const QString& nick, const QString& address) {
        auto copy = std::make_unique<SessionFixture>(nick);
        copy->preset(u"IPAddress"_s, address);
        copy->preset(u"LogPrivMessages"_s, true);
        copy->transport = std::make_unique<MemoryTransport>(copy->network, address);
        return copy;
    }
    void start(const Filter& filter = {}) {
        alice->start();
        bob->start();
        pump(filter);
        alice->frontEnd.clear();
        bob->frontEnd.clear();
    }
    // Bob's copy starts again with a new key pair (a new installation).
    void restartBob() {
        bob = make(u"Bob"_s, BobIP);
        bob->start();
        pump();
    }
    void pump(const Filter& filter = {}) {
        for (int round = 0; round < 100; ++round) {
            bool moved = false;
            for (SessionFixture* from : {alice.get(), bob.get()}) {
                SessionFixture* to = from == alice.get() ? bob.get() : alice.get();
                const auto sent = from->transport->sent();
                from->clearSent();
                for (const auto& [datagram, address] : sent) {
                    moved = true;
                    const QByteArray plain = Szyfruj(datagram, from->settings->Keys().packetKey);
                    wire << datagram << plain;
                    if (filter && !filter(*from, ParsePacket(plain)))
                        continue;
                    to->receiveScrambled(datagram, from->settings->IPAddress());
                }
            }
            if (!moved)
                return;
        }
    }
    // The conversation of copy with nick, opened as a double-click does.
    static int open(SessionFixture& copy, const QString& nick) {
        return copy.session->privateMessages().ListView1DblClick(nick);
    }
    static PrivateConversation& conversation(SessionFixture& copy, int index) {
        return copy.session->privateMessages().registry().at(index);
    }
    static QString paneText(SessionFixture& copy, const QString& pane) {
        return copy.frontEnd.texts(pane).join(u'\n');
    }
    // Whether any datagram carried these bytes.
    bool onWire(const QByteArray& bytes) const {
        return std::any_of(wire.begin(), wire.end(),
                           [&](const QByteArray& d) { return d.contains(bytes); });
    }
    static QString logOf(SessionFixture& copy) {
        QString text;
        const QDir logs(copy.logsDir() + u"/privs"_s);
        for (const QString& name : logs.entryList(QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
};

// A "TSealedPriv" as a copy holding sender's key pair seals it for the holder of recipient.
QByteArray sealedPacket(const KeyPair& sender, const PublicKey& recipient, const QByteArray& nick,
                        const QString& text, const QByteArray& to, const QString& toAddress) {
    const auto keys = SealedLine::derive(sender, recipient);
    const QByteArray sealed = SealedLine::seal(keys->tx, SealedLine::Purpose::Line,
                                               SealedPrivText::encode(ChatColor{1, 2, 3}, text));
    return BuildPacket("TSealedPriv", RandomInt(), to, toAddress.toLatin1(), Random3, nick,
                       sealed.toBase64());
}

PublicKey announcedKey(const QList<QByteArray>& wire, const QByteArray& nick) {
    for (const QByteArray& plain : wire) {
        const TPacket p = ParsePacket(plain);
        if (p.PacketType == "TPublicKey" && p.Nick == nick)
            return *PublicKey::fromByteArray(QByteArray::fromBase64(p.Payload));
    }
    return {};
}

} // namespace

class SealedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sealedLineCrossesTheWireUnreadable() {
        Pair pair;
        pair.start();
        const int a = Pair::open(*pair.alice, u"Bob"_s);
        pair.pump();
        QVERIFY(Pair::conversation(*pair.alice, a).sealed);

        // Characters no single code page holds arrive as typed.
        const QString secret = u"Tajne hasło: zażółć ☃ 東京 moonlight-42"_s;
        pair.wire.clear();
        pair.alice->session->privateMessages().SendPrivLine(a, secret);
        pair.pump();

        const int b = pair.bob->session->privateMessages().registry().find(u"Alice"_s, AliceIP);
        QVERIFY(b >= 0);
        QVERIFY(Pair::conversation(*pair.bob, b).sealed);
        QVERIFY(Pair::paneText(*pair.bob, Pair::conversation(*pair.bob, b).key()).contains(secret));
        QVERIFY(!pair.onWire("moonlight-42"));
        QVERIFY(!pair.onWire(secret.toUtf8()));
        QVERIFY(!pair.onWire(Szyfruj(secret.toUtf8(), "Alice")));
        // Both private logs keep the plain text.
        QVERIFY(Pair::logOf(*pair.alice).contains(u"moonlight-42"_s));
        QVERIFY(Pair::logOf(*pair.bob).contains(secret));

        // The answer goes sealed too.
        pair.bob->session->privateMessages().SendPrivLine(b, u"answer-77"_s);
        pair.pump();
        QVERIFY(Pair::paneText(*pair.alice, Pair::conversation(*pair.alice, a).key())
                    .contains(u"answer-77"_s));
        QVERIFY(!pair.onWire("answer-77"));
    }

    void renamedPartnerStaysSealed() {
        Pair pair;
        pair.start();
        const int a = Pair::open(*pair.alice, u"Bob"_s);
        pair.pump();
        pair.alice->session->typeLine(u"/nick Alicja"_s);
        pair.pump();
        pair.alice->session->privateMessages().SendPrivLine(a, u"after-rename"_s);
        pair.pump();
        QVERIFY(Pair::paneText(*pair.bob, u"Alicja"_s + AliceIP).contains(u"after-rename"_s));
        QVERIFY(!pair.onWire("after-rename"));
    }

    void classicPeerTalksClassic() {
        Pair pair;
        // Bob's copy is an older one: it never announces a key.
        pair.start([](const SessionFixture& from, const TPacket& p) {
            return !(from.nick == u"Bob" && p.PacketType == "TPublicKey");
        });
        const int a = Pair::open(*pair.alice, u"Bob"_s);
        pair.pump();
        QVERIFY(!Pair::conversation(*pair.alice, a).sealed);
        pair.alice->clearSent();
        pair.alice->session->privateMessages().SendPrivLine(a, u"plain-hello"_s);
        QCOMPARE(pair.alice->sentOfType("TPriv").size(), 1);
        QVERIFY(pair.alice->sentOfType("TSealedPriv").isEmpty());
        pair.pump();
        const int b = pair.bob->session->privateMessages().registry().find(u"Alice"_s, AliceIP);
        QVERIFY(Pair::paneText(*pair.bob, Pair::conversation(*pair.bob, b).key())
                    .contains(u"plain-hello"_s));
    }

    void firstClassicLineAfterSealedSaysSo() {
        Pair pair;
        pair.start();
        const int a = Pair::open(*pair.alice, u"Bob"_s);
        pair.pump();
        pair.alice->session->privateMessages().SendPrivLine(a, u"sealed one"_s);
        pair.pump();
        // Bob's copy is replaced by an older one at the same address.
        pair.bob = Pair::make(u"Bob"_s, BobIP);
        pair.bob->start();
        pair.pump([](const SessionFixture& from, const TPacket& p) {
            return !(from.nick == u"Bob" && p.PacketType == "TPublicKey");
        });
        const PrivateConversation& c = Pair::conversation(*pair.alice, a);
        QVERIFY(!c.sealed);
        pair.alice->frontEnd.clear();
        pair.alice->session->privateMessages().SendPrivLine(a, u"classic one"_s);
        pair.alice->session->privateMessages().SendPrivLine(a, u"classic two"_s);
        const QString notice = pair.alice->session->language().LngToStr0(782, 0);
        QCOMPARE(pair.alice->frontEnd.texts(c.key()).count(notice), 1);
        QCOMPARE(pair.alice->sentOfType("TPriv").size(), 2);
    }

    void changedKeyIsRefusedUntilTrusted() {
        Pair pair;
        pair.start();
        const int a = Pair::open(*pair.alice, u"Bob"_s);
        pair.pump();
        QSignalSpy keyEvents(&pair.alice->session->keys(), &KeyExchange::keyEvent);

        pair.restartBob(); // a new key pair under the same nick
        const PrivateConversation& c = Pair::conversation(*pair.alice, a);
        QVERIFY(c.keyChanged);
        QVERIFY(!c.sealed);
        QCOMPARE(keyEvents.size(), 1);
        QCOMPARE(keyEvents[0][0].toString(), u"changed"_s);
        // Loud in the chat pane and in the private window.
        const QString warning = pair.alice->session->language().LngToStr2(
            773, 0, u"Bob"_s, pair.alice->session->keys().partner(u"Bob"_s).newFingerprint);
        QVERIFY(pair.alice->frontEnd.texts().contains(warning));
        QVERIFY(pair.alice->frontEnd.texts(c.key()).contains(warning));

        // Nothing goes to Bob, sealed or classic, and the line is not shown as sent.
        pair.alice->clearSent();
        pair.alice->session->privateMessages().SendPrivLine(a, u"held-back"_s);
        QVERIFY(pair.alice->sentOfType("TSealedPriv").isEmpty());
        QVERIFY(pair.alice->sentOfType("TPriv").isEmpty());
        QVERIFY(!Pair::paneText(*pair.alice, c.key()).contains(u"]   held-back"_s));
        // Bob's lines under the new key are dropped, nothing of them shown.
        const int b = Pair::open(*pair.bob, u"Alice"_s);
        pair.pump();
        pair.bob->session->privateMessages().SendPrivLine(b, u"from-new-bob"_s);
        pair.pump();
        QVERIFY(!Pair::paneText(*pair.alice, c.key()).contains(u"from-new-bob"_s));
        QVERIFY(pair.alice->frontEnd.texts().contains(
            pair.alice->session->language().LngToStr1(780, 0, u"Bob"_s)));

        // Accepted: sealed again, both ways.
        QVERIFY(pair.alice->session->privateMessages().trustPartnerKey(a));
        QVERIFY(c.sealed && !c.keyChanged);
        pair.alice->session->privateMessages().SendPrivLine(a, u"after-trust"_s);
        pair.pump();
        QVERIFY(Pair::paneText(*pair.bob, Pair::conversation(*pair.bob, b).key())
                    .contains(u"after-trust"_s));
        QVERIFY(!pair.onWire("after-trust"));
        QVERIFY(pair.alice->session->keys().verify(u"Bob"_s));
        QVERIFY(c.keyVerified);
    }

    void forgedAndReplayedLinesAreDropped() {
        Pair pair;
        pair.start();
        const PublicKey aliceKey = announcedKey(pair.wire, "Alice");
        const int conversations = pair.alice->session->privateMessages().registry().count();
        const LanguageTable& lng = pair.alice->session->language();

        // Mallory seals under his own key pair and signs as Bob.
        KeyPair mallory;
        crypto_kx_keypair(mallory.publicKey.bytes.data(), mallory.secretKey.data());
        pair.alice->receiveScrambled(
            Szyfruj(sealedPacket(mallory, aliceKey, "Bob", u"forged-line"_s, "Alice", AliceIP),
                    "Murmurax"),
            BobIP);
        QCOMPARE(pair.alice->session->privateMessages().registry().count(), conversations);
        QVERIFY(pair.alice->frontEnd.texts().contains(lng.LngToStr1(778, 0, u"Bob"_s)));
        QVERIFY(!pair.alice->frontEnd.texts().join(u' ').contains(u"forged-line"_s));
        QVERIFY(!Pair::logOf(*pair.alice).contains(u"forged-line"_s));

        // A real line of Bob's, delivered twice with another packet between (so the repeat
        // filter of the previous packet does not hide it).
        const int b = Pair::open(*pair.bob, u"Alice"_s);
        pair.pump();
        pair.bob->clearSent();
        pair.bob->session->privateMessages().SendPrivLine(b, u"once-only"_s);
        QByteArray datagram;
        for (const auto& [d, to] : pair.bob->transport->sent())
            if (ParsePacket(Szyfruj(d, "Murmurax")).PacketType == "TSealedPriv")
                datagram = d;
        QVERIFY(!datagram.isEmpty());
        pair.pump();
        pair.alice->receive("TTimeOut", "Bob", "Male", Random2, Random3, "NotOnAway", BobIP);
        pair.alice->receiveScrambled(datagram, BobIP);
        const int a = pair.alice->session->privateMessages().registry().find(u"Bob"_s, BobIP);
        const QString pane = Pair::conversation(*pair.alice, a).key();
        QCOMPARE(pair.alice->frontEnd.texts(pane).filter(u"once-only"_s).size(), 1);
        QVERIFY(pair.alice->frontEnd.texts().contains(lng.LngToStr1(779, 0, u"Bob"_s)));
        QCOMPARE(Pair::logOf(*pair.alice).count(u"once-only"_s), 1);

        // A line sealed for Bob is useless to Cid, who shares Bob's network.
        auto cid = Pair::make(u"Cid"_s, u"10.0.0.3"_s);
        cid->start();
        cid->receive("TEnter", "Alice", "Female", "NotOnAway", Random3, "pc", AliceIP);
        cid->frontEnd.clear();
        cid->receiveScrambled(datagram, AliceIP);
        QVERIFY(cid->frontEnd.lines.isEmpty());
    }

    void serverFormOfASealedLineOpens() {
        Pair pair;
        pair.start();
        const int b = Pair::open(*pair.bob, u"Alice"_s);
        pair.pump();
        pair.bob->clearSent();
        pair.bob->session->privateMessages().SendPrivLine(b, u"via-relay"_s);
        const TPacket sent = pair.bob->sentOfType("TSealedPriv").value(0);
        // The relay passes the sealed bytes on untouched, the sender's address in front.
        const auto form = ServerFormOf("TSealedPriv");
        QVERIFY(form && form->audience == ServerForm::Audience::Addressee);
        const QByteArray forwarded = BuildServerForm(sent, *form, BobIP.toLatin1());
        QVERIFY(ParsePacket(forwarded).Payload.endsWith(sent.Payload));
        pair.alice->receiveScrambled(Szyfruj(forwarded, "Murmurax"), u"10.0.0.9"_s);
        const int a = pair.alice->session->privateMessages().registry().find(u"Bob"_s, BobIP);
        QVERIFY(a >= 0);
        QVERIFY(Pair::paneText(*pair.alice, Pair::conversation(*pair.alice, a).key())
                    .contains(u"via-relay"_s));
    }
};

QTEST_GUILESS_MAIN(SealedTest)
#include "tst_sealed.moc"
