// TLS on the relay session: the operator's certificate, the relay serving TLS beside or instead
// of plain sessions, and the client pinning the relay's certificate.
#include "RelayTestClient.h"
#include "SessionFixture.h"
#include "common/ManualClock.h"
#include "protocol/TextHelpers.h"
#include "server/RelayCertificate.h"
#include "server/RelayServer.h"
#include "server/ServerConnection.h"
#include "server/ServerTrust.h"

#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;
using mx::test::SessionFixture;

namespace {

// Holds the paths of a certificate and key written by RelayCertificate::make, and the
// certificate's fingerprint. If making fails, the fingerprint field holds the error text instead,
// so a later comparison of fingerprints prints the reason.
struct CertificatePair {
    QString cert, key, fingerprint;
};

CertificatePair makePair(const QTemporaryDir& dir, const QString& name) {
    QString error;
    const QString folder = dir.filePath(name);
    const auto fingerprint = RelayCertificate::make(folder, u"relay.test"_s, &error);
    return {folder + u"/relay.crt"_s, folder + u"/relay.key"_s, fingerprint.value_or(error)};
}

// Listens on localhost with port 0, so the system picks a free port, which tests read back through
// relay.port(). With tlsOnly false, TLS and plain clients use the same port.
RelayConfig tlsConfig(const CertificatePair& pair, bool tlsOnly) {
    RelayConfig config;
    config.listenAddress = QHostAddress::LocalHost;
    config.port = 0;
    config.tlsCertFile = pair.cert;
    config.tlsKeyFile = pair.key;
    config.tlsOnly = tlsOnly;
    return config; // no accounts: every login accepted
}

// A plain client waits for the relay to decide it speaks no TLS: step the relay's clock meanwhile.
bool waitStepping(ManualClock& clock, const std::function<bool()>& done) {
    // Advances the relay's clock by 250 ms on each poll, for up to 5 s of real time. The relay
    // decides on its own clock that a silent client speaks no TLS, so waiting without stepping
    // would never reach that decision.
    return QTest::qWaitFor(
        [&] {
            clock.advance(250);
            return done();
        },
        5000);
}

} // namespace

// Every test makes its certificate pairs in subfolders of one temporary directory, which lives as
// long as the test object. Each test therefore uses its own folder name.
class RelayTlsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void makeCertWritesAnOwnerOnlyKeyAndRefusesToReplaceIt() {
        const CertificatePair pair = makePair(dir, u"made"_s);
        // The key must carry none of group read, other read or other write. Masking with those
        // three bits gives the empty set only when all of them are clear.
        QCOMPARE(QFile(pair.key).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        const QSslCertificate cert = QSslCertificate::fromPath(pair.cert).value(0);
        QVERIFY(!cert.isNull());
        QCOMPARE(ServerTrust::fingerprint(cert), pair.fingerprint);
        // A 32-byte digest written as two hex digits per byte, with one separator between bytes,
        // is 32 × 2 + 31 = 95 characters.
        QCOMPARE(pair.fingerprint.size(), 32 * 3 - 1);

        QString error;
        QVERIFY(RelayCertificate::load(pair.cert, pair.key, &error));
        // Making a pair into the folder that already holds one must fail and say so, so an
        // existing key is never overwritten.
        QVERIFY(!RelayCertificate::make(dir.filePath(u"made"_s), u"x"_s, &error));
        QVERIFY(error.contains(u"exists already"_s));
    }

    void unusableKeysAreRefusedWithAReason() {
        const CertificatePair one = makePair(dir, u"one"_s);
        const CertificatePair two = makePair(dir, u"two"_s);
        QVERIFY(one.fingerprint != two.fingerprint);
        QString error;
        // One pair's certificate with the other pair's key is refused, with a reason that names
        // the mismatch.
        QVERIFY(!RelayCertificate::load(one.cert, two.key, &error));
        QVERIFY2(error.contains(u"does not belong"_s), qPrintable(error));

        // Adding read permission for others makes the key unusable, and the error says that other
        // users can read it.
        QFile(two.key).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadOther);
        QVERIFY(!RelayCertificate::load(two.cert, two.key, &error));
        QVERIFY2(error.contains(u"other users"_s), qPrintable(error));
        QVERIFY(!RelayCertificate::load(dir.filePath(u"none.crt"_s), one.key, &error));
    }

    void tlsAndPlainClientsShareOneRoom() {
        ManualClock clock;
        RelayServer relay(tlsConfig(makePair(dir, u"shared"_s), false), clock);
        QList<RelayEvent> events;
        connect(&relay, &RelayServer::event, this,
                [&events](const RelayEvent& e) { events.append(e); });
        QString error;
        QVERIFY2(relay.listen(&error), qPrintable(error));

        RelayTestClient ann;
        // Setting tls before logIn makes the client start the handshake itself.
        ann.tls = true;
        QVERIFY(ann.logIn(relay.port(), "Ann"));
        QVERIFY(ann.socket.isEncrypted());

        RelayTestClient bob;
        bob.nick = "Bob";
        // Bob connects and says nothing. The relay waits to see whether a handshake begins, and
        // sends TLoginRequest only after it gives up on the stepped clock.
        QVERIFY(bob.connectTo(relay.port()));
        QVERIFY(waitStepping(clock, [&] { return bob.has("TLoginRequest"); }));
        // With no accounts configured, the Md5 of any password is accepted.
        bob.send("TLogin", "bob", Random2, Random3, Md5("x"));
        QVERIFY(bob.waitFor("TLoginOK"));

        bob.send("TPublic", "0", "0", "0", "plain to tls");
        ann.send("TPublic", "0", "0", "0", "tls to plain");
        QVERIFY(ann.waitFor("MXSrvPublic"));
        QVERIFY(bob.waitFor("MXSrvPublic"));
        // Each hears the other's line (and, in time, its own).
        QVERIFY(QTest::qWaitFor([&] {
            return std::any_of(ann.received.begin(), ann.received.end(),
                               [](const TPacket& p) { return p.Payload.endsWith("plain to tls"); });
        }));
        QVERIFY(QTest::qWaitFor([&] {
            return std::any_of(bob.received.begin(), bob.received.end(),
                               [](const TPacket& p) { return p.Payload.endsWith("tls to plain"); });
        }));

        // The text of each "connected" event names the session's kind, in the order the sessions
        // connected: Ann's TLS session, then Bob's plain one.
        QStringList kinds;
        for (const RelayEvent& e : events)
            if (e.kind == u"connected")
                kinds << e.text;
        QCOMPARE(kinds, (QStringList{u"TLS"_s, u"plain"_s}));
    }

    void tlsOnlyRefusesAPlainClientWithANotice() {
        ManualClock clock;
        RelayServer relay(tlsConfig(makePair(dir, u"only"_s), true), clock);
        QString error;
        QVERIFY2(relay.listen(&error), qPrintable(error));

        RelayTestClient plain;
        QVERIFY(plain.connectTo(relay.port()));
        // In TLS-only mode a plain client that stays silent gets a notice instead of a login
        // request, is disconnected, and leaves no session behind.
        QVERIFY(waitStepping(clock, [&] { return plain.has("TServerMessage"); }));
        QVERIFY(plain.take("TServerMessage").first().Payload.contains("encrypted sessions only"));
        QVERIFY(!plain.has("TLoginRequest"));
        QVERIFY(plain.waitForDisconnect());
        QCOMPARE(relay.sessionCount(), 0);

        // A client that speaks plain first is refused at once.
        RelayTestClient eager;
        // Eager sends plain bytes at once, so it is dropped without the relay waiting out its
        // clock.
        QVERIFY(eager.connectTo(relay.port()));
        eager.send("TLogin", "x", Random2, Random3, Md5("x"));
        QVERIFY(eager.waitForDisconnect());

        RelayTestClient encrypted;
        encrypted.tls = true;
        QVERIFY(encrypted.logIn(relay.port(), "Cid"));
    }

    void stalledHandshakesLeaveRoomForRealLogins() {
        ManualClock clock;
        RelayServer relay(tlsConfig(makePair(dir, u"stalled"_s), true), clock);
        QList<RelayEvent> refused;
        connect(&relay, &RelayServer::event, this, [&refused](const RelayEvent& e) {
            if (e.kind == u"refused")
                refused.append(e);
        });
        QString error;
        QVERIFY2(relay.listen(&error), qPrintable(error));
        // Each connection starts a handshake with one byte and says nothing more.
        std::vector<std::unique_ptr<RelayTestClient>> stalled;
        // Opens `count` connections from the address 127.0.0.fromLast. Each writes one byte and
        // then stays silent, so the relay keeps it as a handshake in progress.
        const auto open = [&](int fromLast, int count) {
            for (int i = 0; i < count; ++i) {
                stalled.push_back(std::make_unique<RelayTestClient>());
                // 0x7f000000 + n is the address 127.0.0.n, so each group looks to the relay like a
                // separate peer.
                stalled.back()->from = QHostAddress(0x7f000000u + quint32(fromLast));
                QVERIFY(stalled.back()->connectTo(relay.port()));
                stalled.back()->socket.write("\x16", 1);
            }
        };
        const auto refusedFor = [&](const QString& why) {
            return std::count_if(refused.begin(), refused.end(),
                                 [&](const RelayEvent& e) { return e.text.contains(why); });
        };
        open(2, 20);
        // Twenty connections from one address with exactly 12 refused means the relay keeps 8 of
        // them waiting for that address.
        QTRY_COMPARE(refusedFor(u"from one address"_s), 12);
        // More addresses than the relay keeps waiting in all: the oldest make room.
        for (int address = 3; address < 3 + 34; ++address)
            open(address, 8);
        // 34 addresses × 8 connections each stay within the limit per address, but together they
        // exceed what the relay keeps waiting overall. The oldest are refused to make room.
        QTRY_VERIFY(refusedFor(u"the oldest"_s) >= 8);

        RelayTestClient real;
        real.tls = true;
        real.from = QHostAddress(0x7f000000u + 60);
        QVERIFY(real.logIn(relay.port(), "Ann"));
        QCOMPARE(relay.loggedInCount(), 1);
    }

    void serverTlsIsOnForNewSettingsOnly_data() {
        QTest::addColumn<QVariant>("serverAddress");
        QTest::addColumn<QVariant>("serverTls");
        QTest::addColumn<bool>("expected");
        // With no settings the default is TLS. A server address saved without ServerTLS means a
        // setup from before TLS, which stays plain. An explicit ServerTLS of 1 turns TLS on.
        QTest::newRow("new settings") << QVariant() << QVariant() << true;
        QTest::newRow("a relay set up before TLS")
            << QVariant(u"10.0.0.5"_s) << QVariant() << false;
        QTest::newRow("chosen") << QVariant(u"10.0.0.5"_s) << QVariant(1) << true;
    }
    void serverTlsIsOnForNewSettingsOnly() {
        QFETCH(QVariant, serverAddress);
        QFETCH(QVariant, serverTls);
        QFETCH(bool, expected);
        SessionFixture copy;
        // An invalid QVariant leaves that key out of the preset settings entirely.
        if (serverAddress.isValid())
            copy.preset(u"ServerAddress"_s, serverAddress);
        if (serverTls.isValid())
            copy.preset(u"ServerTLS"_s, serverTls);
        copy.start();
        QCOMPARE(copy.session->settings().ServerTLS(), expected);
        // The default is written, so it holds from now on.
        QCOMPARE(QSettings(copy.settingsFile, QSettings::IniFormat).value(u"ServerTLS"_s).toBool(),
                 expected);
    }

    // The hint to check the TLS setting comes when the host answered but not with TLS, and not
    // when nothing listens at all.
    void theTlsHintComesOnlyWhenTheHandshakeFails() {
        ManualClock relayClock;
        RelayConfig plainConfig;
        plainConfig.listenAddress = QHostAddress::LocalHost;
        // A relay without a certificate answers TCP but cannot complete a TLS handshake.
        RelayServer plainRelay(plainConfig, relayClock);
        QString error;
        QVERIFY2(plainRelay.listen(&error), qPrintable(error));
        // Bound but not listening: the port is held, and a connection to it is refused.
        QTcpSocket nobody;
        QVERIFY(nobody.bind(QHostAddress::LocalHost, 0));

        const QString hint = u"ServerTLS"_s;
        // Runs twice: once against the plain relay, where the handshake fails, and once against
        // the bound but silent port, where the connection is refused.
        for (const quint16 port : {plainRelay.port(), nobody.localPort()}) {
            SessionFixture copy(u"ann"_s);
            copy.preset(u"LAN"_s, 0);
            copy.preset(u"ServerAddress"_s, u"127.0.0.1"_s);
            copy.preset(u"ServerPort"_s, port);
            copy.preset(u"IPAddress"_s, u"127.0.0.1"_s);
            copy.preset(u"ServerTLS"_s, 1);
            copy.frontEnd.password = u"pw"_s;
            copy.start();
            // Both cases end in Reconnecting, but only the first mentions the ServerTLS setting in
            // its texts.
            QTRY_COMPARE(copy.session->server().state(), ServerConnection::State::Reconnecting);
            const QString texts = copy.frontEnd.texts().join(u'\n');
            QCOMPARE(texts.contains(hint), port == plainRelay.port());
        }
    }

    void theClientPinsOnFirstUseAndRefusesAChangedCertificate() {
        const CertificatePair pair = makePair(dir, u"pinned"_s);
        ManualClock relayClock;
        RelayServer relay(tlsConfig(pair, true), relayClock);
        QString error;
        QVERIFY2(relay.listen(&error), qPrintable(error));
        // The settings key under which ServerTrust stores the pin for this host and port. It is
        // also used as "ServerCertificates/<key>" to preset a pin.
        const QString key = ServerTrust::serverKey(u"127.0.0.1"_s, relay.port());

        const auto copyOf = [&](SessionFixture& fixture, QStringList& states) {
            fixture.preset(u"LAN"_s, 0);
            fixture.preset(u"ServerAddress"_s, u"127.0.0.1"_s);
            fixture.preset(u"ServerPort"_s, relay.port());
            fixture.preset(u"IPAddress"_s, u"127.0.0.1"_s);
            fixture.preset(u"ServerTLS"_s, 1);
            fixture.frontEnd.password = u"pw"_s;
            // The stateChanged hook is connected before start, so the first "connecting" state is
            // recorded too.
            fixture.beforeFirstProcedure = [&states](MXSession& session) {
                QObject::connect(&session.server(), &ServerConnection::stateChanged,
                                 [&states](ServerConnection::State state, const QString&) {
                                     states.append(ServerConnection::stateName(state));
                                 });
            };
            fixture.start();
        };

        // New settings encrypt; the first certificate is pinned and shown.
        SessionFixture ann(u"ann"_s);
        QStringList annStates;
        copyOf(ann, annStates);
        ServerConnection& annServer = ann.session->server();
        QTRY_VERIFY2(annServer.state() == ServerConnection::State::Connected,
                     qPrintable(ann.frontEnd.texts().join(u'\n')));
        QVERIFY(annServer.tls());
        QCOMPARE(annServer.fingerprint(), pair.fingerprint);
        QCOMPARE(ServerTrust(ann.session->settings().store()).pinned(key), pair.fingerprint);
        QVERIFY(ann.frontEnd.texts().join(u'\n').contains(pair.fingerprint));

        // A pin that does not match: refused, not retried, until the user trusts it.
        SessionFixture bob(u"bob"_s);
        // A preset pin that cannot match the relay's real fingerprint.
        bob.preset(u"ServerCertificates/"_s + key, u"00:11:22"_s);
        QStringList bobStates;
        copyOf(bob, bobStates);
        ServerConnection& bobServer = bob.session->server();
        QTRY_COMPARE(bobServer.state(), ServerConnection::State::CertificateChanged);
        QCOMPARE(bobServer.fingerprint(), pair.fingerprint);
        // tls() stays false because no encrypted session was established, although the relay's
        // fingerprint is still reported.
        QVERIFY(!bobServer.tls());
        // Five minutes on the fixture's clock bring no retry: the state holds and only one
        // "connecting" was recorded.
        bob.advance(5 * 60 * 1000);
        QTest::qWait(50);
        QCOMPARE(bobServer.state(), ServerConnection::State::CertificateChanged);
        QCOMPARE(bobStates.count(u"connecting"_s), 1);
        QCOMPARE(ServerTrust(bob.session->settings().store()).pinned(key), u"00:11:22"_s);

        // trustServer replaces the stored pin with the fingerprint just seen and connects again.
        bobServer.trustServer();
        QTRY_COMPARE(bobServer.state(), ServerConnection::State::Connected);
        QCOMPARE(ServerTrust(bob.session->settings().store()).pinned(key), pair.fingerprint);
        // Nothing waits to be trusted any more.
        bobServer.trustServer();
        QCOMPARE(bobServer.state(), ServerConnection::State::Connected);
    }
};

QTEST_GUILESS_MAIN(RelayTlsTest)
#include "tst_relaytls.moc"
