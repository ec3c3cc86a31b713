// The relay server through real loopback sockets: login, forwarding rules, liveness, bad input.
#include "RelayTestClient.h"
#include "common/ManualClock.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"
#include "server/RelayForwarding.h"
#include "server/RelayServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace mx;

namespace {

// Port 0 lets the system choose a free port, read back through relay->port().
RelayConfig testConfig() {
    RelayConfig config;
    config.listenAddress = QHostAddress::LocalHost;
    config.port = 0;
    QString error;
    // Accounts user/secret, which logIn uses by default, and other/pw2, stored as hex MD5 digests.
    config.users = RelayUsers::parse("# accounts\nuser:" + Md5("secret").toHex() +
                                         "\nother:" + Md5("pw2").toHex() + "\n",
                                     &error);
    // Every test client comes from 127.0.0.1 unless it says otherwise.
    config.maxPerAddress = 1000;
    // The same goes for connections still waiting to log in, so only the tests that lower these
    // limits meet them.
    config.maxPendingPerAddress = 1000;
    return config;
}

// No limit on what one session may send: only the readers' room holds a sender back.
RelayConfig unlimitedRate() {
    RelayConfig config = testConfig();
    // Each rate and its burst get the same value.
    config.inputRate.linesPerSecond = config.inputRate.lineBurst = 1000000;
    config.inputRate.bytesPerSecond = config.inputRate.byteBurst = 1 << 30;
    return config;
}

QHostAddress loopback(int last) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

} // namespace

// cleanup runs after every test function, so each test starts with no relay, no clients and no
// recorded events.
class RelayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<RelayTestClient> ann, bob, cid;
    // Every RelayEvent the relay emits, which eventCount and the tests filter by kind.
    QList<RelayEvent> events;

    // The helpers return whether they succeeded; the test checks that (a QVERIFY inside a
    // helper would end only the helper).
    [[nodiscard]] bool startRelay(RelayConfig config = testConfig()) {
        // Time moves only through step, so the relay's time limits pass in these tests only when a
        // test advances the clock, not with real seconds.
        clock = std::make_unique<ManualClock>();
        relay = std::make_unique<RelayServer>(std::move(config), *clock);
        // Connected before listen, so events from the very first connections are recorded.
        connect(relay.get(), &RelayServer::event, this,
                [this](const RelayEvent& e) { events.append(e); });
        QString error;
        if (relay->listen(&error))
            return true;
        qWarning("the relay does not listen: %s", qPrintable(error));
        return false;
    }

    std::unique_ptr<RelayTestClient> client(const QByteArray& nick) {
        auto c = std::make_unique<RelayTestClient>();
        // A failed login yields nullptr, which the calling tests check.
        if (!c->logIn(relay->port(), nick))
            return nullptr;
        return c;
    }

    // Ann, Bob and Cid logged in, with what their logins brought already read.
    [[nodiscard]] bool startRoom() {
        if (!startRelay())
            return false;
        // Each login completes before the next client connects.
        ann = client("Ann");
        bob = client("Bob");
        cid = client("Cid");
        if (!ann || !bob || !cid)
            return false;
        // Drops whatever the logins brought, so a test sees only the traffic it causes.
        for (auto* c : {ann.get(), bob.get(), cid.get()})
            c->received.clear();
        return true;
    }

    [[nodiscard]] bool syncAll() {
        // Null clients are skipped, so a test that has reset one can still sync the rest.
        for (auto* c : {ann.get(), bob.get(), cid.get()}) {
            if (c && !c->sync())
                return false;
        }
        return true;
    }

    int eventCount(const QString& kind, const QString& address = {}) const {
        return int(std::count_if(events.begin(), events.end(), [&](const RelayEvent& e) {
            // An empty address matches events from any address.
            return e.kind == kind && (address.isEmpty() || e.address == address);
        }));
    }

    // One login try from an address; the notice that refused it, or "OK".
    QByteArray tryLogin(int fromLast, const QByteArray& nick, const QByteArray& password) {
        // A local client: its socket closes when the function returns.
        RelayTestClient c;
        c.from = loopback(fromLast);
        if (c.logIn(relay->port(), nick, "user", password))
            return "OK";
        // The notice may arrive after TLoginRejected, which already ended logIn's wait.
        if (!c.waitFor("TServerMessage"))
            return "no notice";
        return c.take("TServerMessage").first().Payload;
    }

    // Lets the relay and the clients exchange what is pending after the clock moved.
    void step(qint64 ms) {
        // advance alone only moves the clock; processEvents lets pending work run once, and
        // anything that needs more rounds is awaited by the caller.
        clock->advance(ms);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void cleanup() {
        // Clients are reset before the relay, so their sockets close while it still runs; events
        // are cleared last so the next test counts from zero.
        ann.reset();
        bob.reset();
        cid.reset();
        relay.reset();
        events.clear();
    }

    void forwardingRules_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("serverType"); // empty: dropped
        QTest::addColumn<QString>("receivers");     // of Ann (the sender), Bob and Cid
        QTest::addColumn<QString>("addressIn");

        // An empty server type means the relay must forward nothing to anyone.
        const QByteArray none;
        // clang-format off
        QTest::newRow("public") << QByteArray("TPublic") << QByteArray("hi") << QByteArray("MXSrvPublic") << "ABC" << "payload";
        // Each row: client type, payload, the type expected out, who receives it, and where the
        // address goes; enter, for example, reaches all three with Param3 replaced by the address.
        QTest::newRow("enter") << QByteArray("TEnter") << QByteArray("pc") << QByteArray("MXSrvEnter") << "ABC" << "param3";
        QTest::newRow("enter response") << QByteArray("TEnterResponse") << QByteArray("NotOnAway") << QByteArray("MXSrvEnterResponse") << "ABC" << "payload";
        // Leave and keep-alive reach only Bob and Cid, not the sender.
        QTest::newRow("leave") << QByteArray("TExit") << QByteArray("<komunikat>") << QByteArray("MXSrvExit") << "BC" << "param3";
        QTest::newRow("keep-alive") << QByteArray("TTimeOut") << QByteArray("NotOnAway") << QByteArray("MXSrvTimeOut") << "BC" << "param3";
        QTest::newRow("writing") << QByteArray("TWriting") << QByteArray("Writing") << QByteArray("MXSrvWriting") << "ABC" << "param1";
        QTest::newRow("writing end") << QByteArray("TWritingEnd") << QByteArray("x") << QByteArray("MXSrvWritingEnd") << "ABC" << "param1";
        QTest::newRow("topic") << QByteArray("TTopicSet") << QByteArray("Lunch") << QByteArray("MXSrvTopicSet") << "ABC" << "param2";
        QTest::newRow("nick change") << QByteArray("TNickChange") << QByteArray("Anna") << QByteArray("MXSrvNickChange") << "ABC" << "param2";
        QTest::newRow("away") << QByteArray("TAway") << QByteArray("lunch") << QByteArray("MXSrvAway") << "ABC" << "param2";
        QTest::newRow("away end") << QByteArray("TAwayEnd") << QByteArray("x") << QByteArray("MXSrvAwayEnd") << "ABC" << "param2";
        // An empty addressIn leaves all four fields as sent.
        QTest::newRow("away question") << QByteArray("TAwayMessageRequest") << QByteArray("x") << QByteArray("MXSrvMessageRequest") << "ABC" << "";
        QTest::newRow("away reason") << QByteArray("TAwayReason") << QByteArray("out") << QByteArray("MXSrvAwayReason") << "ABC" << "param3";
        QTest::newRow("info request") << QByteArray("TInfoRequest") << QByteArray("x") << QByteArray("MXSrvInfoRequest") << "ABC" << "";
        QTest::newRow("info") << QByteArray("TInfo") << QByteArray("ann@pc") << QByteArray("MXSrvInfo") << "ABC" << "payload";
        QTest::newRow("ignore") << QByteArray("TIgnore") << QByteArray("Bob") << QByteArray("MXSrvIgnore") << "ABC" << "";
        QTest::newRow("ignore end") << QByteArray("TIgnoreEnd") << QByteArray("Bob") << QByteArray("MXSrvIgnoreEnd") << "ABC" << "";
        // Private typing goes by the nick in the payload: lower-case bob still reaches Bob alone,
        // and Dee, who is not logged in, reaches nobody.
        QTest::newRow("private typing") << QByteArray("TPrivWriting") << QByteArray("bob") << QByteArray("MXSrvPrivWriting") << "B" << "param1";
        QTest::newRow("private typing end") << QByteArray("TPrivWritingEnd") << QByteArray("Bob") << QByteArray("MXSrvPrivWritingEnd") << "B" << "param1";
        QTest::newRow("key announcement") << QByteArray("TPublicKey") << QByteArray("a2V5") << QByteArray("MXSrvPublicKey") << "ABC" << "param3";
        QTest::newRow("private typing, nobody") << QByteArray("TPrivWriting") << QByteArray("Dee") << none << "" << "";
        // No server form: direct path, address probe, kick, transfers, login and notice types,
        // and server forms a client must never send.
        for (const char* type : {"TKick", "TPeerToPeerQuestion", "TIPCheck", "TSendFileRequest",
                                 "TFile", "TSendDirRequest", "TLogin", "TLoginOK",
                                 "TLoginRejected", "TServerMessage", "TRemoteMessage",
                                 "TTimedOut", "MXSrvPublic", "MXSrvEnter", "TNoSuchType"})
            QTest::newRow(type) << QByteArray(type) << QByteArray("x") << none << "" << "";
        // clang-format on
    }

    void forwardingRules() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, serverType);
        QFETCH(QString, receivers);
        QFETCH(QString, addressIn);
        QVERIFY(startRoom());

        // A public line's parameters are its colour, which the relay reads as numbers.
        const bool colour = type == "TPublic";
        // The other types get text parameters, so the checks show they pass through unchanged
        // wherever no address goes.
        const QByteArray p1 = colour ? "10" : "Female", p2 = colour ? "20" : "P2",
                         p3 = colour ? "30" : "P3";
        ann->send(type, p1, p2, p3, payload);
        // The relay now knows Ann as Anna; sync markers must go out under the new nick, or the
        // relay would not forward them.
        if (type == "TNickChange")
            ann->nick = "Anna";
        QVERIFY(syncAll());

        const QList<std::pair<QChar, RelayTestClient*>> clients = {
            {u'A', ann.get()}, {u'B', bob.get()}, {u'C', cid.get()}};
        for (const auto& [letter, c] : clients) {
            // With no server type, every received packet counts, so any reply at all fails the
            // row; otherwise only packets of the expected type are taken.
            const QList<TPacket> got = serverType.isEmpty() ? c->received : c->take(serverType);
            if (!receivers.contains(letter)) {
                QVERIFY2(
                    got.isEmpty(),
                    qPrintable(QStringLiteral("%1 got %2")
                                   .arg(letter, QString::fromLatin1(got.value(0).PacketType))));
                continue;
            }
            // Exactly one copy per receiver.
            QCOMPARE(got.size(), 1);
            const TPacket& p = got.first();
            // The nick stays Ann even in the nick-change row, since that packet was sent before
            // the rename.
            QCOMPARE(p.Nick, QByteArray("Ann"));
            QCOMPARE(p.Param1, addressIn == u"param1" ? QByteArray("127.0.0.1") : p1);
            QCOMPARE(p.Param2, addressIn == u"param2" ? QByteArray("127.0.0.1") : p2);
            QCOMPARE(p.Param3, addressIn == u"param3" ? QByteArray("127.0.0.1") : p3);
            QCOMPARE(p.Payload, addressIn == u"payload"
                                    ? "127.0.0.1" + QByteArray(1, '\0') + payload
                                    : payload);
        }
    }

    void privateLineReachesOnlyItsAddressee() {
        QVERIFY(startRoom());
        const QByteArray serial = "12345";
        // Sealed twice, first with the sender's nick, then with the serial that the packet
        // carries.
        const QByteArray sealed = Szyfruj(Szyfruj("see you /me", "Ann"), serial);
        const QByteArray plain =
            BuildPacket("TPriv", serial, "1", "2", "3", "Ann",
                        "bob" + QByteArray(1, '\0') + "10.9.9.9" + QByteArray(1, '\0') + sealed);
        ann->sendPacket(plain);
        // A second line, to Dee, who is not logged in, so it must reach no one.
        ann->sendAs("Ann", "TPriv", "1", "2", "3", "Dee" + QByteArray(3, '\0') + sealed);
        QVERIFY(syncAll());

        QVERIFY(ann->take("MXSrvPriv").isEmpty());
        QVERIFY(cid->take("MXSrvPriv").isEmpty());
        const QList<TPacket> got = bob->take("MXSrvPriv");
        QCOMPARE(got.size(), 1);
        QByteArray address, rest;
        // Splits off the address the relay puts in front.
        SplitAtFirstNul(got[0].Payload, 1, address, rest);
        QCOMPARE(address, QByteArray("127.0.0.1"));
        // Addressed to Bob as the relay knows him: his own nick and address, then the line.
        const QByteArray opened = Szyfruj(Szyfruj(rest, got[0].Serial), "Ann");
        QCOMPARE(opened, "Bob127.0.0.1" + QByteArray(1, '\0') + "see you /me");
    }

    void sealedLineReachesOnlyItsAddresseeUntouched() {
        QVERIFY(startRoom());
        // An opaque payload that must pass byte for byte.
        const QByteArray sealed = "AQIDBAUGBwgJ+/8=";
        // Param1 names the addressee, Param2 a claimed address the relay must not pass on.
        ann->send("TSealedPriv", "bob", "10.9.9.9", Random3, sealed);
        ann->send("TSealedPriv", "Dee", "10.9.9.9", Random3, sealed);
        QVERIFY(syncAll());
        QVERIFY(ann->take("MXSrvSealedPriv").isEmpty());
        QVERIFY(cid->take("MXSrvSealedPriv").isEmpty());
        const QList<TPacket> got = bob->take("MXSrvSealedPriv");
        QCOMPARE(got.size(), 1);
        // Param1 keeps the nick as written, lower case included, while Payload gains the real
        // address and a NUL in front.
        QCOMPARE(got[0].Param1, QByteArray("bob"));
        QCOMPARE(got[0].Payload, "127.0.0.1" + QByteArray(1, '\0') + sealed);
    }

    void login_data() {
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("nick");
        QTest::addColumn<QByteArray>("notice");
        // clang-format off
        QTest::newRow("wrong password") << QByteArray("user") << QByteArray("wrong") << QByteArray("Dee") << QByteArray("Invalid login name or password");
        QTest::newRow("unknown login") << QByteArray("nobody") << QByteArray("secret") << QByteArray("Dee") << QByteArray("Invalid login name or password");
        // A blank nick and the text "(null)" both count as empty.
        QTest::newRow("empty nick") << QByteArray("user") << QByteArray("secret") << QByteArray("   ") << QByteArray("The nick is empty");
        QTest::newRow("nick (null)") << QByteArray("user") << QByteArray("secret") << QByteArray("(null)") << QByteArray("The nick is empty");
        // 27 characters is one past the limit the notice names.
        QTest::newRow("27 characters") << QByteArray("user") << QByteArray("secret") << QByteArray(27, 'n') << QByteArray("The nick is longer than 26 characters");
        // Nicks compare without case: ANN collides with Ann even from another account.
        QTest::newRow("nick taken, other case") << QByteArray("other") << QByteArray("pw2") << QByteArray("ANN") << QByteArray("The nick ANN is already logged in");
        // mxserver matches the relay's own nick MXServer, again without case.
        QTest::newRow("the relay's nick") << QByteArray("user") << QByteArray("secret") << QByteArray("mxserver") << QByteArray("The nick mxserver is already logged in");
        // clang-format on
    }

    void login() {
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, nick);
        QFETCH(QByteArray, notice);
        QVERIFY(startRelay());
        ann = client("Ann");
        bob = client("Bob");
        QVERIFY(ann && bob);

        RelayTestClient dee;
        // logIn returns false on TLoginRejected; the notice is waited for separately.
        QVERIFY(!dee.logIn(relay->port(), nick, login, password));
        QVERIFY(dee.waitFor("TServerMessage"));
        QVERIFY(dee.has("TLoginRejected"));
        const TPacket message = dee.take("TServerMessage").first();
        QCOMPARE(message.Param1, QByteArray("2"));
        QCOMPARE(message.Payload, notice);
        // The relay closes the refused connection.
        QVERIFY(dee.waitForDisconnect());

        // The others go on as before.
        QVERIFY(ann->sync());
        QVERIFY(bob->sync());
        // Ann and Bob are still counted; the refused session is not.
        QCOMPARE(relay->loggedInCount(), 2);
    }

    void loginAnswerAndSessionKeys() {
        QVERIFY(startRelay());
        ann = client("Ann");
        QVERIFY(ann);
        // client() left the login packets in received; take removes them.
        const TPacket request = ann->take("TLoginRequest").first();
        // These are the 16 characters readAvailable adds to the key.
        QCOMPARE(request.Payload.size(), 16);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{16}$"))
                    .match(QString::fromLatin1(request.Payload))
                    .hasMatch());
        TPacket ok = ann->take("TLoginOK").first();
        // With no topic set yet, Param1 is empty.
        QCOMPARE(ok.Param1, QByteArray());
        QCOMPARE(ok.Param2, QByteArray("Male"));
        QCOMPARE(ok.Param3, QByteArray("NotSet"));
        QCOMPARE(ok.Nick, QByteArray("MXServer"));

        ann->send("TTopicSet", "Female", Random2, Random3, "Lunch at one");
        // sync makes sure the relay has handled the topic before Bob logs in.
        QVERIFY(ann->sync());
        bob = client("Bob");
        QVERIFY(bob);
        ok = bob->take("TLoginOK").first();
        // The topic text, then the setter's nick in parentheses.
        QCOMPARE(ok.Param1, QByteArray("Lunch at one (Ann)"));
        QCOMPARE(ok.Param3, QByteArray("0.0000000000000;127.0.0.1"));
        // Each session has a key of its own.
        QVERIFY(bob->take("TLoginRequest").first().Payload != request.Payload);
    }

    void accountsFile() {
        QString error;
        // "abc" is not a hex digest; the error names the line.
        QVERIFY(!RelayUsers::parse("ann:abc\n", &error));
        QVERIFY(error.contains(u"line 1"));
        QVERIFY(!RelayUsers::parse("\n:" + Md5("x").toHex() + "\n", &error));
        QVERIFY(error.contains(u"line 2"));
        // A login listed twice is refused.
        QVERIFY(!RelayUsers::parse("a:" + Md5("x").toHex() + "\na:" + Md5("y").toHex(), &error));
        // Login a:b contains a colon and still parses; the upper-case hex digest is accepted.
        const auto users = RelayUsers::parse("a:b:" + Md5("x").toHex().toUpper() + "\n", &error);
        QVERIFY(users);
        QVERIFY(users->check("a:b", Md5("x")));
        QVERIFY(!users->check("a:b", Md5("y")));
        // A truncated digest does not match.
        QVERIFY(!users->check("a:b", Md5("x").left(15)));
        // Logins must match in full: a is not a:b.
        QVERIFY(!users->check("a", Md5("x")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("users"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a:" + Md5("x").toHex() + "\n");
        file.close();
        // A file others can read is refused, and the error says so.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadOther);
        QVERIFY(!RelayUsers::load(path, &error));
        QVERIFY(error.contains(u"others"));
        // Owner-only permissions load.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(RelayUsers::load(path, &error));

        // The command line refuses to start without accounts unless told to accept everybody.
        QVERIFY(!RelayOptions::parse({}).error.isEmpty());
        QVERIFY(RelayOptions::parse({QStringLiteral("--accept-all")}).error.isEmpty());
        // An accounts file that does not exist is an error.
        QVERIFY(!RelayOptions::parse({QStringLiteral("--users"), path + u'x'}).error.isEmpty());
        const RelayOptions options = RelayOptions::parse(
            {QStringLiteral("--users"), path, QStringLiteral("--port"), QStringLiteral("4000"),
             QStringLiteral("--max-sessions"), QStringLiteral("5"), QStringLiteral("--timeout"),
             QStringLiteral("60"), QStringLiteral("--json")});
        QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        QCOMPARE(options.config.port, quint16(4000));
        QCOMPARE(options.config.maxSessions, 5);
        QCOMPARE(options.config.timeoutSeconds, 60);
        QVERIFY(options.json && options.config.users);
        // Port 0 is refused on the command line, although testConfig uses it.
        QVERIFY(!RelayOptions::parse({QStringLiteral("--accept-all"), QStringLiteral("--port"),
                                      QStringLiteral("0")})
                     .error.isEmpty());
    }

    void acceptAllLetsAnyPasswordIn() {
        RelayConfig config = testConfig();
        // With no accounts, any login and password get in.
        config.users.reset();
        QVERIFY(startRelay(config));
        RelayTestClient dee;
        QVERIFY(dee.logIn(relay->port(), "Dee", "anyone", "anything"));
    }

    void loginTimeLimit() {
        QVERIFY(startRelay());
        RelayTestClient silent;
        QVERIFY(silent.connectTo(relay->port()));
        QVERIFY(silent.waitFor("TLoginRequest"));
        // Counts every refusal so far, from any address.
        const auto refusals = [&] {
            return std::count_if(events.begin(), events.end(),
                                 [](const RelayEvent& e) { return e.kind == u"refused"; });
        };
        // 9 s on the manual clock: still inside the login time limit.
        step(9000);
        QCOMPARE(refusals(), 0);
        // One more second, 10 s in all, and the silent connection is refused.
        step(1000);
        QCOMPARE(refusals(), 1);
        QVERIFY(silent.waitForDisconnect());
    }

    void silentUserIsAskedThenTimedOut() {
        QVERIFY(startRoom());
        // After 15 s of silence the relay asks every client for its info.
        step(15000);
        for (auto* c : {ann.get(), bob.get(), cid.get()})
            QVERIFY(c->waitFor("MXSrvInfoRequest"));
        // Bob and Cid answer as every client does; their answers are no news for the others.
        bob->send("TInfo", "NotOnAway", "Linux", "0:01", "bob@pc");
        cid->send("TInfo", "NotOnAway", "Linux", "0:01", "cid@pc");
        QVERIFY(bob->sync() && cid->sync());
        QVERIFY(!ann->has("MXSrvInfo"));

        // Another 15 s: Ann, who never answered, is timed out, while Bob and Cid, who did, stay.
        step(15000);
        QVERIFY(bob->waitFor("TTimedOut"));
        // The payload names the user who timed out.
        QCOMPARE(bob->take("TTimedOut").first().Payload, QByteArray("Ann"));
        QVERIFY(ann->waitForDisconnect());
        QVERIFY(cid->waitFor("TTimedOut"));
        QCOMPARE(relay->loggedInCount(), 2);
    }

    void closeWithoutLeaveIsATimeOut() {
        QVERIFY(startRoom());
        ann->socket.disconnectFromHost();
        QVERIFY(bob->waitFor("TTimedOut") && cid->waitFor("TTimedOut"));
        QCOMPARE(bob->take("TTimedOut").first().Payload, QByteArray("Ann"));
        // Discarded, so the later check for no TTimedOut sees only new ones.
        cid->take("TTimedOut");

        // Leaving first: the others see the leave and no time-out.
        bob->send("TExit", "Male", Random2, Random3, Komunikat);
        QVERIFY(cid->waitFor("MXSrvExit"));
        bob->socket.disconnectFromHost();
        // Waiting for Bob's session to go ensures Cid's sync afterwards would show a time-out had
        // there been one.
        QVERIFY(QTest::qWaitFor([&] { return relay->sessionCount() == 1; }, 5000));
        QVERIFY(cid->sync());
        QVERIFY(!cid->has("TTimedOut"));
    }

    void sessionFollowsItsNickChange() {
        QVERIFY(startRoom());
        // Taking a nick someone else uses is refused with a notice to Ann alone.
        ann->send("TNickChange", "Female", Random2, Random3, "Bob");
        QVERIFY(ann->waitFor("TServerMessage"));
        QVERIFY(ann->take("TServerMessage").first().Payload.startsWith("Nick change refused"));
        ann->send("TNickChange", "Female", Random2, Random3, "Anna");
        QVERIFY(bob->waitFor("MXSrvNickChange"));
        // Still sent under the old nick after the rename, so Bob must not get it; nick is switched
        // afterwards so that sync markers go out as Anna.
        ann->sendAs("Ann", "TPublic", "0", "0", "0", "old name");
        ann->nick = "Anna";
        QVERIFY(syncAll());
        QVERIFY(!bob->has("MXSrvPublic"));
        // Another user may now take the old nick.
        RelayTestClient ann2;
        // ann, the old nick in another case, is free again.
        QVERIFY(ann2.logIn(relay->port(), "ann"));
    }

    void relayAnswersAsTheServer() {
        QVERIFY(startRoom());
        // An info request is answered by the relay itself, with MXServer in Param1.
        ann->send("TInfoRequest", Random1, Random2, Random3, Komunikat);
        QVERIFY(ann->waitFor("MXSrvInfo"));
        const TPacket info = ann->take("MXSrvInfo").first();
        QCOMPARE(info.Param1, QByteArray("MXServer"));
        QVERIFY(info.Payload.startsWith("127.0.0.1" + QByteArray(1, '\0') + "murmurax-relay@"));

        // The relay's answer lines; anything that went wrong shows in them, so the checks on
        // the answer fail.
        const auto ask = [&](const QByteArray& line) {
            // Clearing first keeps earlier answers out of this one.
            ann->received.clear();
            ann->send("TRemoteControl", Random1, Random2, Random3, line);
            if (!ann->sync())
                return QByteArray("<no answer in time>");
            QByteArray all;
            // Lines from any other nick are marked, so an exact comparison fails if one appears.
            for (const TPacket& p : ann->take("TRemoteMessage"))
                all += (p.Nick == "MXServer" ? QByteArray() : "<from " + p.Nick + "> ") +
                       p.Payload + '\n';
            return all;
        };
        QVERIFY(ask("help").contains("users"));
        QVERIFY(ask("users").contains("Ann (127.0.0.1), Bob (127.0.0.1), Cid (127.0.0.1)"));
        // Spaces around the command are ignored.
        QCOMPARE(ask(" topic "), QByteArray("No topic is set\n"));
        ann->send("TTopicSet", "Female", Random2, Random3, "Plans");
        QVERIFY(ask("topic").startsWith("Topic: Plans (Ann), set from 127.0.0.1"));
        QVERIFY(ask("dance").startsWith("Unknown command"));
    }

    void shutdownTellsEveryone() {
        QVERIFY(startRoom());
        // The spy is set up before shutdown, so the signal cannot be missed.
        QSignalSpy finished(relay.get(), &RelayServer::finished);
        relay->shutdown();
        for (auto* c : {ann.get(), bob.get(), cid.get()}) {
            QVERIFY(c->waitForDisconnect());
            QVERIFY(c->has("TServerMessage"));
            QVERIFY(c->take("TServerMessage").first().Payload.contains("shutting down"));
            // The exit each client receives names MXServer in Param2.
            QCOMPARE(c->take("MXSrvExit").first().Param2, QByteArray("MXServer"));
        }
        // finished may come after the sockets close, so it is polled for.
        QTRY_COMPARE(finished.size(), 1);
    }

    void badInputLeavesTheOthersAlone() {
        QVERIFY(startRoom());
        // A garbage frame and a frame of length 0 are dropped; the session stays.
        cid->sendRaw(WordToStr(5) + "\x01\x02\x03\x04\x05" + WordToStr(0));
        // sync would fail had Cid's session been closed.
        QVERIFY(cid->sync());
        // A public line whose forwarded copy would not fit a frame is dropped.
        cid->send("TPublic", "0", "0", "0", QByteArray(65500, 'x'));
        QVERIFY(syncAll());
        // No copy of the oversized line reached Ann.
        QVERIFY(!ann->has("MXSrvPublic"));
        // Half a frame, then silence: the others go on and see Cid time out.
        cid->sendRaw(WordToStr(65535) + QByteArray(100, 'y'));
        // 30 s of clock time in three steps, with Ann and Bob syncing after each to show they are
        // still served.
        for (int i = 0; i < 3; ++i) {
            step(10000);
            QVERIFY(ann->sync());
            QVERIFY(bob->sync());
        }
        QVERIFY(ann->waitFor("TTimedOut"));
        QCOMPARE(ann->take("TTimedOut").first().Payload, QByteArray("Cid"));
        QVERIFY(cid->waitForDisconnect());
        // Reset so syncAll and cleanup no longer touch Cid.
        cid.reset();
        QVERIFY(std::any_of(events.begin(), events.end(), [](const RelayEvent& e) {
            return e.kind == u"timeout" && e.text.contains(u"half a frame");
        }));
    }

    void readerThatTakesNothingHoldsTheRoomOnlyForAWhile() {
        const RelayConfig config = unlimitedRate();
        QVERIFY(startRelay(config));
        ann = client("Ann");
        bob = client("Bob");
        QVERIFY(ann && bob);
        // Bob stops reading: his kernel buffers fill, then the relay's queue for him grows until
        // the relay stops reading from Ann.
        QObject::disconnect(&bob->socket, nullptr, bob.get(), nullptr);
        bob->socket.setReadBufferSize(1024);
        bool held = false;
        // Each round sends a 60 kB line and waits 2 s for Ann's own copy; a missing copy means the
        // relay stopped reading from Ann. The 1000 rounds bound the loop.
        for (int i = 0; i < 1000 && !held; ++i) {
            ann->send("TPublic", "0", "0", "0", QByteArray(60000, 'z'));
            held = !QTest::qWaitFor([&] { return ann->take("MXSrvPublic").size() == 1; }, 2000);
        }
        QVERIFY(held);
        // Holding Ann back is not yet an overflow.
        QCOMPARE(eventCount(QStringLiteral("overflow")), 0);

        // After the stall limit Bob is cut off, and Ann goes on.
        step(qint64(config.readerStallSeconds + 1) * 1000);
        QTRY_COMPARE(eventCount(QStringLiteral("overflow")), 1);
        QVERIFY(ann->waitFor("TTimedOut"));
        QCOMPARE(ann->take("TTimedOut").first().Payload, QByteArray("Bob"));
        // Ann's held line arrives once Bob is gone.
        QVERIFY(ann->waitFor("MXSrvPublic"));
        QVERIFY(ann->sync());
        QCOMPARE(relay->loggedInCount(), 1);
    }

    void crowdPastTheMaximumIsTurnedAway() {
        RelayConfig config = testConfig();
        config.maxSessions = 50;
        QVERIFY(startRelay(config));
        ann = client("Ann");
        bob = client("Bob");
        QVERIFY(ann && bob);

        std::vector<std::unique_ptr<RelayTestClient>> crowd;
        // 200 raw connections that never log in.
        for (int i = 0; i < 200; ++i) {
            crowd.push_back(std::make_unique<RelayTestClient>());
            crowd.back()->socket.connectToHost(QHostAddress::LocalHost, relay->port());
        }
        int requested = 0, turnedAway = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                requested = turnedAway = 0;
                for (const auto& c : crowd) {
                    requested += c->has("TLoginRequest");
                    // Turned away counts only once the notice has come and the socket is closed.
                    turnedAway += c->has("TServerMessage") &&
                                  c->socket.state() == QAbstractSocket::UnconnectedState;
                }
                return requested + turnedAway == 200;
            },
            10000));
        // 48 is maxSessions 50 minus Ann and Bob; the other 152 get the "full" notice.
        QCOMPARE(requested, 48);
        for (const auto& c : crowd) {
            if (c->has("TServerMessage"))
                QVERIFY(c->take("TServerMessage").first().Payload.contains("full"));
        }
        QVERIFY(ann->sync());
        QVERIFY(bob->sync());
        // Destroying the crowd closes its sockets; only Ann and Bob remain.
        crowd.clear();
        QVERIFY(QTest::qWaitFor([&] { return relay->sessionCount() == 2; }, 5000));
    }

    void halfOpenConnectionsLeaveRoomForRealLogins() {
        RelayConfig config = testConfig();
        config.maxPending = 12;
        config.maxPendingPerAddress = 4;
        config.maxPerAddress = 6;
        QVERIFY(startRelay(config));
        // One address opens 60 connections and never logs in; four more addresses open 4 each,
        // more than the relay keeps waiting in all.
        std::vector<std::unique_ptr<RelayTestClient>> crowd;
        // connectTo's result is not checked, since the refused connections connect at TCP level
        // too.
        const auto open = [&](int fromLast, int count) {
            for (int i = 0; i < count; ++i) {
                crowd.push_back(std::make_unique<RelayTestClient>());
                crowd.back()->from = loopback(fromLast);
                crowd.back()->connectTo(relay->port());
            }
        };
        // Sixty connections, all from 127.0.0.2.
        open(2, 60);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(crowd.begin(), crowd.end(), [](const auto& c) {
                    return c->has("TLoginRequest") || c->has("TServerMessage");
                });
            },
            10000));
        const auto requested = [&](int first, int last) {
            return std::count_if(crowd.begin() + first, crowd.begin() + last,
                                 [](const auto& c) { return c->has("TLoginRequest"); });
        };
        // Only maxPendingPerAddress, 4 of the 60, get a login request.
        QCOMPARE(requested(0, 60), 4);
        for (const auto& c : crowd) {
            if (!c->has("TLoginRequest"))
                QCOMPARE(c->take("TServerMessage").value(0).Payload,
                         QByteArray("Too many connections from your address; try again later"));
        }
        // 56 turned away, reported once.
        QCOMPARE(eventCount(QStringLiteral("full"), QStringLiteral("127.0.0.2")), 1);

        for (int address = 3; address <= 6; ++address)
            open(address, 4);
        QTRY_COMPARE(relay->pendingCount(), 12);
        QVERIFY(relay->sessionCount() <= 12 + 1);

        // A real user still logs in at once, and is no longer counted as waiting.
        ann = client("Ann");
        QVERIFY(ann);
        QVERIFY(relay->pendingCount() <= 12);
        QCOMPARE(relay->loggedInCount(), 1);

        // Sessions of one address, logged in or not, are bounded too.
        RelayConfig perAddress = testConfig();
        perAddress.maxPerAddress = 2;
        // cleanup resets the relay before the crowd's sockets go; startRelay then builds a fresh
        // clock and relay.
        cleanup();
        crowd.clear();
        QVERIFY(startRelay(perAddress));
        ann = client("Ann");
        bob = client("Bob");
        QVERIFY(ann && bob);
        RelayTestClient third;
        QVERIFY(third.connectTo(relay->port()));
        QVERIFY(third.waitFor("TServerMessage"));
        QVERIFY(!third.has("TLoginRequest"));
        QVERIFY(third.take("TServerMessage").first().Payload.startsWith("Too many connections"));
        // Another address still may.
        RelayTestClient fromElsewhere;
        fromElsewhere.from = loopback(3);
        QVERIFY(fromElsewhere.logIn(relay->port(), "Cid"));
    }

    void failedLoginsSlowDownWithoutLockingTheUserOut() {
        QVERIFY(startRelay());
        const QByteArray wrong = "Invalid login name or password";
        for (int i = 0; i < 4; ++i)
            QCOMPARE(tryLogin(3, "Eve", "guess" + QByteArray::number(i)), wrong);
        // The fourth failure makes this address wait 5 s; the password is not even checked.
        QCOMPARE(tryLogin(3, "Eve", "secret"),
                 QByteArray("Too many failed logins; try again in 5 s"));
        QCOMPARE(tryLogin(3, "Eve", "guess"),
                 QByteArray("Too many failed logins; try again in 5 s"));
        // The two throttled tries are reported once; refused counts the four wrong passwords.
        QCOMPARE(eventCount(QStringLiteral("throttled")), 1);
        QCOMPARE(eventCount(QStringLiteral("refused")), 4);

        // The login name is locked too, but not for an address that has not failed.
        QCOMPARE(tryLogin(1, "Ann", "secret"), QByteArray("OK"));

        // Once the 5 s are over the address may try again.
        step(5000);
        // A fifth failure doubles the wait to 10 s, which applies even to the right password.
        QCOMPARE(tryLogin(3, "Eve", "guess"), wrong);
        QCOMPARE(tryLogin(3, "Eve", "secret"),
                 QByteArray("Too many failed logins; try again in 10 s"));
        step(10000);
        // The right password opens once the wait is over, and clears the address's record.
        QCOMPARE(tryLogin(3, "Eve", "secret"), QByteArray("OK"));
        // With the record cleared, a single wrong password gives the plain refusal, not a wait.
        QCOMPARE(tryLogin(3, "Eve2", "guess"), wrong);

        // The delay doubles up to a minute: a few tries a minute at most.
        const LoginThrottle throttle(LoginThrottle::Limits{});
        QList<qint64> delays;
        for (int failures = 1; failures <= 9; ++failures)
            delays.append(throttle.delayAfter(failures) / 1000);
        // No wait for one to three failures, 5 s from the fourth, doubling until it stops at 60 s.
        QCOMPARE(delays, (QList<qint64>{0, 0, 0, 5, 10, 20, 40, 60, 60}));
    }

    void floodingSenderIsSlowedAndClosedWhileReadersStay() {
        RelayConfig config = testConfig();
        config.inputRate.linesPerSecond = 10;
        config.inputRate.lineBurst = 20;
        config.floodSeconds = 5;
        QVERIFY(startRelay(config));
        ann = client("Ann");
        bob = client("Bob");
        cid = client("Cid");
        QVERIFY(ann && bob && cid);
        // 100 lines at once against a burst allowance of 20.
        for (int i = 0; i < 100; ++i)
            ann->send("TPublic", "0", "0", "0", "flood " + QByteArray::number(i));
        // Ann is told at once; what she sent beyond her allowance waits at her end.
        QVERIFY(ann->waitFor("TServerMessage"));
        QVERIFY(ann->take("TServerMessage").first().Payload.startsWith("Slow down"));
        QVERIFY(bob->sync());
        // No more than the burst of 20 reached Bob.
        QVERIFY(bob->take("MXSrvPublic").size() <= 20);
        QCOMPARE(eventCount(QStringLiteral("flood")), 1);
        // Cid's first batch is discarded, so the next check sees only what the next second lets
        // through.
        cid->take("MXSrvPublic");

        // Ten more lines a second pass; after 5 s without catching up she is told and closed.
        step(1000);
        // One second of clock time allows ten more lines through to Cid.
        QVERIFY(QTest::qWaitFor([&] { return !cid->take("MXSrvPublic").isEmpty(); }, 5000));
        // Four more seconds bring Ann to five seconds behind, the floodSeconds limit.
        for (int i = 0; i < 4; ++i)
            step(1000);
        QVERIFY(ann->waitForDisconnect());
        QVERIFY(std::any_of(ann->received.begin(), ann->received.end(), [](const TPacket& p) {
            return p.PacketType == "TServerMessage" && p.Payload.startsWith("Closed: you kept");
        }));
        QVERIFY(bob->waitFor("TTimedOut"));
        QCOMPARE(bob->take("TTimedOut").first().Payload, QByteArray("Ann"));
        QVERIFY(bob->sync() && cid->sync());
        QCOMPARE(relay->loggedInCount(), 2);
        // Closing a flooding sender is no reader overflow.
        QCOMPARE(eventCount(QStringLiteral("overflow")), 0);
    }

    void burstWaitsForTheReadersInsteadOfClosingThem_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("size");
        QTest::newRow("twenty 60 kB lines") << 20 << 60000;
        // Many short lines stress the line rate; the 60 kB rows stress byte volume.
        QTest::newRow("20,000 short lines") << 20000 << 40;
    }
    void burstWaitsForTheReadersInsteadOfClosingThem() {
        QFETCH(int, lines);
        QFETCH(int, size);
        QVERIFY(startRelay(unlimitedRate()));
        ann = client("Ann");
        bob = client("Bob");
        cid = client("Cid");
        QVERIFY(ann && bob && cid);
        // Each line differs: the relay drops an exact repeat of the packet before.
        for (int i = 0; i < lines; ++i)
            ann->send("TPublic", "0", "0", "0", QByteArray::number(i).leftJustified(size, 'b'));
        int bobGot = 0, cidGot = 0;
        // Real time here, 30 s, since Bob and Cid read normally; the counts add up across polls
        // because take removes what it returns.
        const bool all = QTest::qWaitFor(
            [&] {
                bobGot += int(bob->take("MXSrvPublic").size());
                cidGot += int(cid->take("MXSrvPublic").size());
                return bobGot == lines && cidGot == lines;
            },
            30000);
        QVERIFY2(
            all,
            qPrintable(
                QStringLiteral("Bob got %1, Cid %2 of %3").arg(bobGot).arg(cidGot).arg(lines)));
        QVERIFY(bob->sync() && cid->sync() && ann->sync());
        QCOMPARE(relay->loggedInCount(), 3);
        // The readers were waited for rather than closed: no overflow or time-out events.
        QCOMPARE(eventCount(QStringLiteral("overflow")), 0);
        QCOMPARE(eventCount(QStringLiteral("timeout")), 0);
    }
};

QTEST_GUILESS_MAIN(RelayTest)
#include "tst_relay.moc"
