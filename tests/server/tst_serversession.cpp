/*
 * Runs a client session in server mode against a relay on the loopback interface, and checks
 * login, password handling, reconnection, queueing, mode switching and what may cross the relay.
 * FakeRelay accepts TCP connections and opens each login with a TLoginRequest that carries the
 * session key. It decodes every incoming frame under the product key plus that key's suffix, and
 * answers TLogin by comparing the payload with an MD5 digest. ServerCopy presets the settings for
 * server mode, hooks into the session before its first procedure to install an optional password
 * source and record state names, then starts the fixture. Both ends share one event loop, so tests
 * wait with the QTRY macros and fire timers by advancing the fixture's clock.
 */
#include "SessionFixture.h"
#include "TestSupport.h"
#include "private/PrivateMessages.h"
#include "protocol/Scrambler.h"
#include "protocol/TcpFrameCodec.h"
#include "protocol/TextHelpers.h"
#include "room/UserListModel.h"
#include "server/ServerConnection.h"
#include "server/WSocketErrors.h"
#include "shell/SettingsApply.h"
#include "transfer/FileTransfers.h"
#include "transfer/FolderTransfers.h"
#include "transfer/Upload.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;
using mx::test::bytes;
using mx::test::SessionFixture;

namespace {

// The password is written here as UTF-8, but FakeRelay's expected digest is the MD5 of the
// windows-1252 bytes, so a login only succeeds if the client converts the text to that encoding
// before hashing.
constexpr char Password[] = "caf\u00e9"; // é is one byte in windows-1252, two in UTF-8

// A relay server on the loopback interface: starts the login of each connection, checks the
// digest, and records every packet a client sends.
class FakeRelay : public QObject {
public:
    // Listening without a port lets the system pick a free one, which port() later hands to
    // ServerCopy as the ServerPort setting.
    FakeRelay() {
        server.listen(QHostAddress(u"127.0.0.1"_s));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection; only the last one becomes the current client that
            // send and echoPublic write to.
            while (QTcpSocket* next = server.nextPendingConnection()) {
                client = next;
                ++connections;
                // One codec serves every connection, so it is emptied here; otherwise half a frame
                // left from a dropped connection would corrupt the first frame of the next.
                codec.reset();
                connect(next, &QTcpSocket::readyRead, this, [this, next] { read(next); });
                connect(next, &QTcpSocket::disconnected, this, [this] { ++disconnects; });
                // With requestLogin off, the socket is kept and read from, but the client never
                // gets a key and stays waiting in its login state.
                if (!requestLogin)
                    continue;
                // Anything after the first 16 characters is not part of the key.
                send("TLoginRequest", "<Random1>", "<Random2>", "<Random3>", "MXServer",
                     sessionKey.size() < 16 ? sessionKey : sessionKey + "tail", "Murmurax");
            }
        });
    }

    // Valid only after listen succeeded in the constructor.
    quint16 port() const { return server.serverPort(); }
    // The product key and the key suffix up to its first NUL, at most 16 characters.
    QByteArray key() const {
        // Worked cases: "Ab3dE5gH7jK9mN1p" gives "MurmuraxAb3dE5gH7jK9mN1p", and the "tail" sent
        // after it in the login request is cut off here; bytes "AB\0CDE…" give "MurmuraxAB"; "xyz"
        // gives "Murmuraxxyz".
        QByteArray suffix = sessionKey.left(16);
        if (const qsizetype nul = suffix.indexOf('\0'); nul >= 0)
            suffix.truncate(nul);
        return "Murmurax" + suffix;
    }

    // Builds a packet with a random serial, encodes it with Szyfruj under the relay's current key
    // (or withKey when one is given), frames it and writes it to the latest client.
    void send(const QByteArray& type, const QByteArray& p1, const QByteArray& p2,
              const QByteArray& p3, const QByteArray& nick, const QByteArray& payload,
              const QByteArray& withKey = {}) {
        const QByteArray packet = BuildPacket(type, RandomInt(), p1, p2, p3, nick, payload);
        client->write(*TcpFrameCodec::encode(Szyfruj(packet, withKey.isEmpty() ? key() : withKey)));
        // Flushing pushes the bytes out at once, so a QTRY wait on the client side does not depend
        // on when the socket would otherwise write.
        client->flush();
    }

    // Hands a public line back to its sender, as the relay does with every one.
    void echoPublic(const TPacket& p) {
        // Serial, params and nick are kept so the client can match the echo to the line it sent;
        // the payload gets the address and a NUL in front, the same address-then-NUL layout the
        // MXSrvPriv packet below is built with.
        const QByteArray packet = BuildPacket("MXSrvPublic", p.Serial, p.Param1, p.Param2, p.Param3,
                                              p.Nick, "127.0.0.1"_ba + '\0' + p.Payload);
        client->write(*TcpFrameCodec::encode(Szyfruj(packet, key())));
        client->flush();
    }

    // Packets of one type, in the order they arrived.
    QList<TPacket> ofType(const QByteArray& type) const {
        QList<TPacket> result;
        for (const TPacket& p : received)
            if (p.PacketType == type)
                result.append(p);
        return result;
    }
    // The type of each received packet in arrival order, for whole-sequence comparisons such as
    // login, join, own key.
    QByteArrayList types() const {
        QByteArrayList result;
        for (const TPacket& p : received)
            result.append(p.PacketType);
        return result;
    }

    QTcpServer server;
    // QPointer turns null if the socket object is deleted, and always points at the most recent
    // connection only.
    QPointer<QTcpSocket> client;
    TcpFrameCodec codec;
    // Sixteen characters by default; a test replaces it before the copy connects to try shorter
    // keys or one with a NUL.
    QByteArray sessionKey = "Ab3dE5gH7jK9mN1p";
    // A test replaces it to act as an account whose password changed, after which only the new
    // digest is accepted.
    QByteArray expectedDigest =
        QCryptographicHash::hash("caf\xe9", QCryptographicHash::Md5); // windows-1252 bytes
    // When off, a TLogin is still recorded but never answered.
    bool answerLogin = true;
    // Off: the connection is taken but the login never starts.
    bool requestLogin = true;
    // Every parsed packet from every connection, TLogin included; tests clear it to count only
    // what follows.
    QList<TPacket> received;
    // Counted when a connection arrives, so a reconnect shows up as 2.
    int connections = 0;
    int disconnects = 0;

private:
    // The codec returns only complete frames and keeps any partial one for the next read; the same
    // Szyfruj call that encodes in send decodes each frame here under key().
    void read(QTcpSocket* socket) {
        for (const QByteArray& frame : codec.feed(socket->readAll())) {
            const TPacket packet = ParsePacket(Szyfruj(frame, key()));
            received.append(packet);
            // Only a login is answered; every other packet is just recorded.
            if (packet.PacketType != "TLogin" || !answerLogin)
                continue;
            // On a match, Param1 becomes the topic ("Topic: Our topic" on the client) and the nick
            // "Relay" becomes the relay's row in the user list.
            if (packet.Payload == expectedDigest) {
                send("TLoginOK", "Our topic", "Female", "0.5;Relay", "Relay", "<komunikat>");
            } else {
                send("TLoginRejected", "<Random1>", "<Random2>", "<Random3>", "Relay",
                     "<komunikat>");
                socket->disconnectFromHost();
            }
        }
    }
};

// A copy in server mode logging into the fake relay with the given password.
struct ServerCopy {
    // Server mode with TLS off, because the relay speaks plain TCP. A nullopt password makes the
    // front end cancel its prompt. The keyring is wrapped in a unique_ptr and handed to the
    // session, which owns it from then on; tests keep the raw pointer to read it afterwards.
    explicit ServerCopy(FakeRelay& relay,
                        std::optional<QString> password = QString::fromUtf8(Password),
                        PasswordSource* keyring = nullptr) {
        fixture.preset(u"LAN"_s, 0);
        fixture.preset(u"ServerAddress"_s, u"127.0.0.1"_s);
        fixture.preset(u"ServerPort"_s, relay.port());
        fixture.preset(u"LoginName"_s, u"ann.login"_s);
        fixture.preset(u"ServerTLS"_s, 0);
        fixture.preset(u"IPAddress"_s, u"127.0.0.1"_s);
        fixture.frontEnd.password = std::move(password);
        // Runs before the session's first step, so the password source is in place and the state
        // recorder is connected before the first connect attempt; attached any later, "connecting"
        // could be missed.
        fixture.beforeFirstProcedure = [this, keyring](MXSession& session) {
            if (keyring)
                session.server().setPasswordSource(std::unique_ptr<PasswordSource>(keyring));
            QObject::connect(&session.server(), &ServerConnection::stateChanged,
                             [this](ServerConnection::State state, const QString&) {
                                 states.append(ServerConnection::stateName(state));
                             });
        };
        // Starts the session, which in server mode begins connecting to the relay.
        fixture.start();
    }
    // Only valid after fixture.start() has created the session.
    ServerConnection& server() { return fixture.session->server(); }
    // Matches a whole line exactly, not a substring.
    bool hasLine(const QString& text) const { return fixture.frontEnd.texts().contains(text); }

    // The session's nick is "ann", which the relay sees as the Nick of the client's packets.
    SessionFixture fixture{u"ann"_s};
    // State names in the order stateChanged reported them, such as connecting, login, connected.
    QStringList states;
};

// Polled by QTRY_VERIFY until the login answer has been handled.
bool loggedIn(ServerCopy& copy) {
    return copy.server().state() == ServerConnection::State::Connected;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class ServerSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginWithTheRightPasswordJoinsOverTheSessionOnly() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));

        // value(0) yields an empty packet when no TLogin arrived, so a missing login fails the
        // comparison instead of crashing.
        const TPacket login = relay.ofType("TLogin").value(0);
        QCOMPARE(login.Param1, "ann.login"_ba);
        QCOMPARE(login.Nick, "ann"_ba);
        QCOMPARE(copy.states, (QStringList{u"connecting"_s, u"login"_s, u"connected"_s}));
        const LanguageTable& lng = copy.fixture.session->language();
        QVERIFY(copy.hasLine(lng.LngToStr0(738, 0)));
        QVERIFY(copy.hasLine(u"Topic: Our topic"_s));
        QVERIFY(copy.hasLine(lng.LngToStr0(739, 0)));
        // The password is asked for once at start-up and answered from frontEnd.password.
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 1);

        // The join went out under the session key; the relay is in the list as a server.
        QTRY_COMPARE(relay.types(), (QByteArrayList{"TLogin", "TEnter", "TPublicKey"}));
        // Index 1 is the TEnter that follows the login; its Param2 carries the away state.
        QCOMPARE(relay.received.at(1).Param2, "NotOnAway"_ba);
        const UserListModel& users = copy.fixture.session->users();
        const int row = users.LVFindItem(u"Relay"_s);
        QVERIFY(row >= 0);
        QCOMPARE(users.row(row).ClientType, 3);
        QCOMPARE(users.row(row).IP, u"127.0.0.1"_s);

        // Everything else follows over the session; nothing is broadcast, nothing listened to.
        copy.fixture.session->typeLine(u"hello relay"_s);
        // The typed line reaches the relay as a TPublic.
        QTRY_VERIFY(!relay.ofType("TPublic").isEmpty());
        // No packet went out on the LAN transport, and it is not listening for one.
        QVERIFY(copy.fixture.transport->sent().empty());
        QVERIFY(!copy.fixture.transport->listening());
    }

    // A refused login asks again at once; a new password logs in, a cancelled question says
    // how to try again, and nothing is retried by itself.
    void refusedLoginAsksAgain_data() {
        // The first answer is always "wrong"; this column is the answer to the second prompt, with
        // nullopt meaning cancel.
        QTest::addColumn<std::optional<QString>>("secondAnswer");
        QTest::newRow("right password") << std::optional(QString::fromUtf8(Password));
        QTest::newRow("cancelled") << std::optional<QString>();
    }
    void refusedLoginAsksAgain() {
        QFETCH(std::optional<QString>, secondAnswer);
        FakeRelay relay;
        // The relay refuses the digest and disconnects, and the copy prompts again at once.
        ServerCopy copy(relay, u"wrong"_s); // the first answer, at start-up
        // Queued answer for the prompt that follows the refusal.
        copy.fixture.frontEnd.passwordAnswers = {secondAnswer};
        const LanguageTable& lng = copy.fixture.session->language();
        // The second prompt names the login and host:port, formatted from text 872.
        const QString again =
            lng.LngToStr2(872, 0, u"ann.login"_s, u"127.0.0.1:%1"_s.arg(relay.port()));
        QTRY_COMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 2);
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.at(1), again);
        QVERIFY(copy.hasLine(u"Invalid username or password"_s));
        // A right second answer opens a second connection, which logs in.
        if (secondAnswer) {
            QTRY_VERIFY(loggedIn(copy));
            QCOMPARE(relay.connections, 2);
            return;
        }
        // After a cancel, text 874 is shown, and typing only yields the not-connected line.
        QVERIFY(copy.hasLine(lng.LngToStr0(874, 0)));
        copy.fixture.session->typeLine(u"anyone?"_s);
        QVERIFY(copy.hasLine(u"<Not Connected!!!>"_s));
        // A new attempt would start (state "connecting") inside the timer that the clock fires.
        const QStringList before = copy.states;
        // Ten minutes on the clock fire every pending timer; the state list must not grow, so no
        // retry was scheduled and the last state stays "refused".
        copy.fixture.advance(10 * 60 * 1000);
        QCOMPARE(copy.states, before);
        QCOMPARE(copy.states.last(), u"refused"_s);
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 2);
    }

    // A password file that the server refuses would be refused again: say so, ask nothing.
    void refusedPasswordFileIsNotRetried() {
        FakeRelay relay;
        // With no front-end password the login relies on the source's "wrong". After the refusal
        // only text 873 appears, with no prompt, and ten minutes later there is still one
        // connection.
        ServerCopy copy(relay, std::nullopt, new PasswordInMemory(u"wrong"_s, false));
        QTRY_VERIFY(copy.hasLine(copy.fixture.session->language().LngToStr0(873, 0)));
        QVERIFY(copy.fixture.frontEnd.passwordPrompts.isEmpty());
        copy.fixture.advance(10 * 60 * 1000);
        QCOMPARE(relay.connections, 1);
    }

    void refusedKeptPasswordIsAskedForAgainAndReplaced() {
        FakeRelay relay;
        // The keyring starts with a wrong password while the front end holds the right one.
        auto* keyring = new PasswordInMemory(u"wrong"_s);
        ServerCopy copy(relay, QString::fromUtf8(Password), keyring);
        // Reaching Connected needs two connections: the first under the keyring's password,
        // refused, and the second under the password typed at the prompt.
        QTRY_VERIFY(loggedIn(copy));
        QCOMPARE(relay.connections, 2);
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 1); // after the refusal only
        std::optional<QString> kept;
        // The comparison on the next line relies on read calling back before it returns; the
        // keyring must now hold the password that worked.
        keyring->read([&kept](const PasswordSource::Result& r) { kept = r.password; });
        QCOMPARE(kept, std::optional<QString>(QString::fromUtf8(Password)));
    }

    // Without a keyring (a read that says "none here"), the password is asked for once, with
    // no error line, and a later connect in the same run does not ask again.
    void withoutAKeyringThePasswordIsAskedOnce() {
        FakeRelay relay;
        // A source with nothing in it makes the copy fall back to one prompt at start-up.
        ServerCopy copy(relay, QString::fromUtf8(Password),
                        new PasswordInMemory(std::nullopt, false));
        QTRY_VERIFY(loggedIn(copy));
        // Text 557 formatted with an empty argument and trimmed leaves its fixed part, which must
        // not appear in any line.
        const QString readError = copy.fixture.session->language().LngToStr1(557, 0, QString());
        QVERIFY(copy.fixture.frontEnd.linesContaining(readError.trimmed()).isEmpty());
        // The first toggle disconnects, which the relay sees as one disconnect; the second
        // reconnects with the password held for this run, so the prompt count stays at 1.
        copy.server().toggle();
        QTRY_COMPARE(relay.disconnects, 1);
        copy.server().toggle();
        QTRY_VERIFY(loggedIn(copy));
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 1);
    }

    // ".set LAN 0" and the options dialog switch modes at once: the LAN room is left in order
    // and the relay's joined; back again the relay is left and the LAN joined.
    void modeSwitchesWhileRunning() {
        FakeRelay relay;
        // Without a LAN preset the copy starts in LAN mode, listening and announcing itself with
        // one TEnter.
        SessionFixture copy(u"ann"_s);
        copy.preset(u"ServerAddress"_s, u"127.0.0.1"_s);
        copy.preset(u"ServerPort"_s, relay.port());
        copy.preset(u"IPAddress"_s, u"127.0.0.1"_s);
        copy.frontEnd.password = QString::fromUtf8(Password);
        copy.start();
        MXSession& session = *copy.session;
        QVERIFY(copy.transport->listening());
        QCOMPARE(copy.sentOfType("TEnter").size(), 1);
        copy.clearSent();

        // An empty return from set means the value was accepted; the switch takes effect at once.
        QCOMPARE(SettingsApply(session).set(u"LAN"_s, u"0"_s), QString());
        QVERIFY(!session.LanMode());
        // The LAN room is left with a TExit before the transport stops listening.
        QCOMPARE(copy.sentOfType("TExit").size(), 1);
        QVERIFY(!copy.transport->listening());
        QTRY_COMPARE(session.server().state(), ServerConnection::State::Connected);
        QTRY_COMPARE(relay.types(), (QByteArrayList{"TLogin", "TEnter", "TPublicKey"}));
        copy.clearSent();
        // A minute on the clock sends nothing, so the LAN timers are stopped while in server mode.
        copy.advance(60000); // no keep-alive and no time-out check on the LAN meanwhile
        QVERIFY(copy.sentPackets().isEmpty());

        // Switching back turns the server connection Off at once; the relay then gets a TExit and
        // sees the disconnect.
        QCOMPARE(SettingsApply(session).set(u"LAN"_s, u"1"_s), QString());
        QVERIFY(session.LanMode());
        QCOMPARE(session.server().state(), ServerConnection::State::Off);
        QTRY_COMPARE(relay.disconnects, 1);
        QCOMPARE(relay.types().last(), "TExit"_ba);
        QVERIFY(copy.transport->listening());
        QCOMPARE(copy.sentOfType("TEnter").size(), 1);
        // Five seconds bring exactly one TTimeOut, so the LAN timers run again.
        copy.advance(5000);
        QCOMPARE(copy.sentOfType("TTimeOut").size(), 1);
        // Still one connection, so returning to LAN mode does not reconnect to the relay.
        QCOMPARE(relay.connections, 1);
        // The switch was written to the settings, not just applied to the running session.
        QCOMPARE(copy.settings->LanMode(), true);
    }

    void idleCopyAnswersTheRelaysLivenessQuestion() {
        // The relay asks a silent client for its information and times it out without an
        // answer; a copy that just sits in the room must answer over the session.
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        QTRY_COMPARE(relay.types(), (QByteArrayList{"TLogin", "TEnter", "TPublicKey"}));
        // The request arrives over the session; the answer must come back the same way, as a TInfo
        // with the copy's nick and away state.
        relay.send("MXSrvInfoRequest", "<Random1>", "<Random2>", "<Random3>", "MXServer",
                   "<komunikat>");
        QTRY_COMPARE(relay.ofType("TInfo").size(), 1);
        const TPacket answer = relay.ofType("TInfo").first();
        QCOMPARE(answer.Nick, "ann"_ba);
        QCOMPARE(answer.Param1, "NotOnAway"_ba);
        // Nothing went out on the LAN transport.
        QVERIFY(copy.fixture.transport->sent().empty());
    }

    void changedPasswordIsKeptAndUsedAtTheNextLogin_data() {
        // keyringRuns goes to the source's second argument; entry is the typed new password, with
        // nullopt meaning cancel; outcome and line are the expected passwordChanged arguments.
        QTest::addColumn<bool>("keyringRuns");
        QTest::addColumn<std::optional<QString>>("entry");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("line");
        QTest::newRow("kept in the keyring") << true << std::optional(u"n3w"_s) << u"kept"_s << 602;
        QTest::newRow("no keyring: this run only")
            << false << std::optional(u"n3w"_s) << u"run"_s << 603;
        QTest::newRow("cancelled") << true << std::optional<QString>() << u"unchanged"_s << 601;
    }
    void changedPasswordIsKeptAndUsedAtTheNextLogin() {
        QFETCH(bool, keyringRuns);
        QFETCH(std::optional<QString>, entry);
        QFETCH(QString, outcome);
        QFETCH(int, line);
        FakeRelay relay;
        // The keyring holds the right password and the front end has none, so the first login
        // needs no prompt.
        auto* keyring = new PasswordInMemory(QString::fromUtf8(Password), keyringRuns);
        ServerCopy copy(relay, std::nullopt, keyring);
        QTRY_VERIFY(loggedIn(copy));
        QSignalSpy changes(&copy.server(), &ServerConnection::passwordChanged);

        // The relay's account changed; the user enters the new password (or cancels).
        relay.expectedDigest = QCryptographicHash::hash("n3w", QCryptographicHash::Md5);
        copy.fixture.frontEnd.password = entry;
        copy.server().askNewPassword();
        // passwordChanged carries an outcome word and the message text that is also shown as a
        // line.
        QTRY_COMPARE(changes.size(), 1);
        const LanguageTable& lng = copy.fixture.session->language();
        // Exactly one prompt, text 600 with the login and host:port; the start-up login did not
        // prompt.
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts,
                 QStringList{
                     lng.LngToStr2(600, 0, u"ann.login"_s, u"127.0.0.1:%1"_s.arg(relay.port()))});
        QCOMPARE(changes[0][0].toString(), outcome);
        QCOMPARE(changes[0][1].toString(), lng.LngToStr0(line, 0));
        QVERIFY(copy.hasLine(lng.LngToStr0(line, 0)));
        // The shown message never contains the new password itself.
        QVERIFY(!changes[0][1].toString().contains(u"n3w"_s));
        std::optional<QString> kept;
        keyring->read([&kept](const PasswordSource::Result& r) { kept = r.password; });
        // Only the "kept" outcome writes the new password to the keyring; "run" and "unchanged"
        // leave the old one there.
        QCOMPARE(kept, outcome == u"kept" ? entry : std::optional(QString::fromUtf8(Password)));
        QVERIFY(loggedIn(copy)); // the running session is left alone

        // The next login uses the new password without asking again.
        copy.server().toggle();
        QTRY_COMPARE(relay.disconnects, 1);
        copy.server().toggle();
        // In both rows with an entry, the new password logs in, even without the keyring, because
        // it is held for this run; after a cancel the old password is refused.
        if (entry) {
            QTRY_VERIFY(loggedIn(copy));
        } else {
            QTRY_COMPARE(copy.server().state(), ServerConnection::State::Refused);
        }
        QCOMPARE(relay.connections, 2);
        // The old password refused, the copy asked again (and was told "cancel" here).
        QTRY_COMPARE(copy.fixture.frontEnd.passwordPrompts.size(), entry ? 1 : 2);
    }

    void changingThePasswordNeedsServerMode() {
        // A bare fixture starts in LAN mode, where changing the password is refused with error 605
        // and no prompt.
        SessionFixture copy;
        copy.start();
        copy.session->server().askNewPassword();
        QCOMPARE(copy.frontEnd.errors, QStringList{copy.session->language().LngToStr0(605, 0)});
        QVERIFY(copy.frontEnd.passwordPrompts.isEmpty());
    }

    void keySuffixComesFromTheLoginRequest_data() {
        QTest::addColumn<QByteArray>("sessionKey");
        QTest::newRow("16 characters, the rest ignored") << "Ab3dE5gH7jK9mN1p"_ba;
        // bytes() is used because a string literal would stop at the NUL.
        QTest::newRow("a NUL shortens the key") << bytes("AB\0CDEFGHIJKLMNO");
        QTest::newRow("shorter than 16") << "xyz"_ba;
    }
    void keySuffixComesFromTheLoginRequest() {
        QFETCH(QByteArray, sessionKey);
        FakeRelay relay;
        // Set before the copy exists so the first login request already carries this key.
        relay.sessionKey = sessionKey;
        ServerCopy copy(relay);
        // The relay reads the login only under the key it handed out.
        QTRY_VERIFY(loggedIn(copy));
    }

    void lostSessionReconnectsWithGrowingDelayAndSendsTheQueueAfterTheJoin() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        // Waits until login, join and own key have all arrived before cutting the connection.
        QTRY_COMPARE(relay.received.size(), 3); // login, join, own key

        // abort drops the connection at once, so the copy sees a lost session instead of an
        // orderly close.
        relay.client->abort();
        QTRY_COMPARE(copy.server().state(), ServerConnection::State::Reconnecting);
        // The user list is emptied as soon as the session is lost.
        QCOMPARE(copy.fixture.session->users().count(), 0);
        QVERIFY(copy.hasLine(u"Connecting to the server again in 2 s (attempt 1)."_s));

        // Meanwhile lines wait, up to the bound; what does not fit is reported.
        for (int i = 0; i < PacketSender::QueueLimit + 3; ++i)
            copy.fixture.session->typeLine(u"line %1"_s.arg(i));
        // Three lines overflow, but the full-queue message appears only once.
        QCOMPARE(copy.fixture.frontEnd.linesContaining(u"queue for the server is full"_s).size(),
                 1);

        // Cleared so that index 1 below refers to the second connection's packets.
        relay.received.clear();
        // The first delay is 2000 ms on the fixture clock: at 1999 ms nothing has started, and one
        // more millisecond starts the attempt.
        copy.fixture.advance(1999);
        QCOMPARE(copy.server().state(), ServerConnection::State::Reconnecting);
        copy.fixture.advance(1);
        QCOMPARE(copy.server().state(), ServerConnection::State::Connecting);
        QTRY_VERIFY(loggedIn(copy));
        QCOMPARE(relay.connections, 2);
        // Queued lines are held until RejoinSettleMs after the new join.
        copy.fixture.advance(ServerConnection::RejoinSettleMs);
        QTRY_COMPARE(relay.ofType("TPublic").size(), int(PacketSender::QueueLimit));
        // The join comes right after the login and before any queued line.
        QCOMPARE(relay.received.at(1).PacketType, "TEnter"_ba);
        QCOMPARE(relay.ofType("TPublicKey").size(), 1);
        // Decoding the payload with Szyfruj under "70461" gives the first typed line, so the queue
        // keeps its order.
        QCOMPARE(Szyfruj(relay.ofType("TPublic").first().Payload, "70461"), "line 0"_ba);
        // The loss report counts the dropped packets by type.
        QVERIFY(copy.hasLine(u"3 packets were not sent to the server and are lost: TPublic × 3"_s));
        // The first three states come from the first login.
        QCOMPARE(copy.states.mid(3), (QStringList{u"lost"_s, u"reconnecting"_s, u"connecting"_s,
                                                  u"login"_s, u"connected"_s}));
    }

    void refusedConnectionIsReportedAndRetriedLater() {
        // A port that is bound but never listens refuses every connection, and nobody else can
        // take it while the test holds it.
        QTcpSocket closedPort;
        // DontShareAddress keeps the port reserved for the test's lifetime, and since it never
        // listens, each connect to it is refused.
        QVERIFY(
            closedPort.bind(QHostAddress(u"127.0.0.1"_s), 0, QAbstractSocket::DontShareAddress));
        SessionFixture copy(u"ann"_s);
        copy.preset(u"LAN"_s, 0);
        copy.preset(u"ServerAddress"_s, u"127.0.0.1"_s);
        copy.preset(u"ServerPort"_s, closedPort.localPort());
        copy.frontEnd.password = u"x"_s;
        copy.start();
        const QString refused = u"Server connection: The connection was refused"_s;
        // On failure this prints every line shown so far.
        QTRY_VERIFY2(copy.frontEnd.texts().contains(refused),
                     qPrintable(copy.frontEnd.texts().join(u'\n')));
        QVERIFY(copy.frontEnd.texts().contains(
            u"Connecting to the server again in 2 s (attempt 1)."_s));
        // Two seconds start the second attempt, which is refused again and doubles the delay to 4
        // s.
        copy.advance(2000);
        QTRY_COMPARE(copy.frontEnd.texts().count(refused), 2);
        QVERIFY(copy.frontEnd.texts().contains(
            u"Connecting to the server again in 4 s (attempt 2)."_s));
    }

    void reconnectDelayGrowsToAMinute() {
        QList<int> delays;
        // The delay is 2 s doubled per attempt and capped at 60 s: attempt 5 gives 32 s, and
        // attempt 6 would be 64 s but gives 60 s.
        for (int attempt = 1; attempt <= 8; ++attempt)
            delays.append(ServerConnection::reconnectDelayMs(attempt) / 1000);
        QCOMPARE(delays, (QList<int>{2, 4, 8, 16, 32, 60, 60, 60}));
    }

    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << u"No error"_s;
        QTest::newRow("10004") << 10004 << u"Interrupted function call"_s;
        QTest::newRow("10024") << 10024 << u"Too many open sockets"_s;
        // Codes 10035 to 10071 form one run with texts; 10072, just past it, falls back to the
        // number itself.
        QTest::newRow("10035 first of the run") << 10035 << u"Resource temporarily unavailable"_s;
        QTest::newRow("10054 reset") << 10054 << u"The connection was reset by the other side"_s;
        QTest::newRow("10061 refused") << 10061 << u"The connection was refused"_s;
        QTest::newRow("10071 last of the run") << 10071 << u"The item is remote"_s;
        QTest::newRow("10072 outside") << 10072 << u"10072"_s;
        QTest::newRow("10093") << 10093 << u"Winsock has not been initialised"_s;
        QTest::newRow("11001") << 11001 << u"Host not found"_s;
        QTest::newRow("11004") << 11004
                               << u"Valid name, but no data record of the requested type"_s;
        QTest::newRow("11999 unknown") << 11999 << u"11999"_s;
        // Only the low 16 bits count: 65536 + 10061 = 75597 is read as 10061.
        QTest::newRow("taken as 16 bits") << 65536 + 10061 << u"The connection was refused"_s;
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        // A started session is needed only for its language table.
        SessionFixture copy;
        copy.start();
        QCOMPARE(WSocketErrors::WSocketErrorText(code, copy.session->language()), text);
    }

    void socketErrorsMapToWindowsCodes() {
        using E = QAbstractSocket;
        QCOMPARE(WSocketErrors::codeFor(E::ConnectionRefusedError, {}), 10061);
        // A remote close maps to 0, the code whose text is "No error".
        QCOMPARE(WSocketErrors::codeFor(E::RemoteHostClosedError, {}), 0);
        QCOMPARE(WSocketErrors::codeFor(E::HostNotFoundError, {}), 11001);
        QCOMPARE(WSocketErrors::codeFor(E::SocketTimeoutError, {}), 10060);
        // A NetworkError is told apart by its message text.
        QCOMPARE(WSocketErrors::codeFor(E::NetworkError, u"Network unreachable"_s), 10051);
        QCOMPARE(WSocketErrors::codeFor(E::NetworkError, u"Connection timed out"_s), 10060);
        QCOMPARE(WSocketErrors::codeFor(E::NetworkError, u"Host unreachable"_s), 10065);
        // An error with no Windows code returns the Unmapped marker.
        QCOMPARE(WSocketErrors::codeFor(E::ProxyConnectionRefusedError, {}),
                 WSocketErrors::Unmapped);
    }

    void loginPacketsCountOnlyOverTheSessionBeforeTheLogin() {
        // A LAN copy ignores a broadcast login request: no name, no digest leaves it.
        SessionFixture lan(u"ann"_s);
        lan.start();
        lan.clearSent();
        // A broadcast login request reaches a LAN copy, which must answer neither with a login nor
        // with a join.
        lan.receive("TLoginRequest", "x", "a", "b", "c", "0123456789abcdef", u"10.0.0.66"_s);
        lan.receive("TLoginOK", "x", "", "Male", "", "", u"10.0.0.66"_s);
        QVERIFY(lan.sentPackets().isEmpty());
        // Text 739, shown after a server login, must not appear.
        QVERIFY(!lan.frontEnd.texts().contains(lan.session->language().LngToStr0(739, 0)));

        // Logged in, a second request or acceptance changes nothing.
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        QTRY_COMPARE(relay.received.size(), 3); // login, join, own key
        // A second request with another key: had the copy switched to it, the TPublic below would
        // not decode under the relay's key and would not be counted.
        relay.send("TLoginRequest", "a", "b", "c", "Relay", "ZZZZZZZZZZZZZZZZ");
        relay.send("TLoginOK", "", "Male", "", "Relay", "");
        copy.fixture.session->typeLine(u"still here"_s);
        QTRY_COMPARE(relay.ofType("TPublic").size(), 1);
        QCOMPARE(relay.ofType("TLogin").size(), 1);
        QCOMPARE(relay.ofType("TEnter").size(), 1);
    }

    void serverNotices_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("line");
        // Kind 2 with reason 0 or 1 shows a fixed text; with any other reason the payload is
        // shown; kind 1 shows nothing.
        QTest::newRow("reason 0") << "2"_ba
                                  << "0"_ba
                                  << u"Server connection: The server closed the connection."_s;
        QTest::newRow("reason 1") << "2"_ba
                                  << "1"_ba << u"Server connection: Too many users"_s;
        QTest::newRow("reason 5") << "2"_ba
                                  << "5"_ba << u"Server connection: going down"_s;
        QTest::newRow("other kind") << "1"_ba
                                    << "5"_ba << QString();
    }
    void serverNotices() {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, reason);
        QFETCH(QString, line);
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        const qsizetype before = copy.fixture.frontEnd.lines.size();
        relay.send("TServerMessage", kind, reason, "<Random3>", "Relay", "going down");
        // The marker goes out after the notice on the same connection, so once it is shown the
        // notice has been handled.
        relay.send("TServerMessage", "2", "9", "<Random3>", "Relay", "marker");
        QTRY_VERIFY(copy.hasLine(u"Server connection: marker"_s));
        const QStringList added = copy.fixture.frontEnd.texts().mid(before);
        // Only the marker is added when the notice is silent; otherwise it is the notice and then
        // the marker.
        QCOMPARE(added.size(), line.isEmpty() ? 1 : 2);
        if (!line.isEmpty())
            QCOMPARE(added.first(), line);
    }

    void remoteMessageGoesToAnOpenPrivateWindowOnly() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        PrivateRegistry& registry = copy.fixture.session->privateMessages().registry();
        // Bob's window is opened for the relay's address; Carol has none.
        registry.FindOrCreatePriv(u"Bob"_s, u"127.0.0.1"_s);
        relay.send("TRemoteMessage", "a", "b", "c", "Carol", "not shown");
        relay.send("TRemoteMessage", "a", "b", "c", "Bob", "users: Bob, ann");
        // Private windows are keyed by nick plus address; the message for Carol is dropped, not
        // shown in the main window.
        QTRY_COMPARE(copy.fixture.frontEnd.texts(u"Bob127.0.0.1"_s),
                     QStringList{u"users: Bob, ann"_s});
        QVERIFY(!copy.fixture.frontEnd.texts().contains(u"not shown"_s));
    }

    void privateLineOverTheSessionNeedsOwnNickAndAddress_data() {
        QTest::addColumn<QByteArray>("targetId");
        QTest::addColumn<bool>("accepted");
        // The target must be exactly the copy's nick followed by the address the relay reported
        // for it; a longer nick, another address or the nick alone is ignored.
        QTest::newRow("own nick and address") << "ann10.1.0.5"_ba << true;
        QTest::newRow("longer nick") << "anna10.1.0.5"_ba << false;
        QTest::newRow("other address") << "ann10.1.0.6"_ba << false;
        QTest::newRow("nick alone") << "ann"_ba << false;
    }
    void privateLineOverTheSessionNeedsOwnNickAndAddress() {
        QFETCH(QByteArray, targetId);
        QFETCH(bool, accepted);
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        // The relay echoes our join with the address it sees us at.
        relay.send("MXSrvEnter", "Female", "NotOnAway", "10.1.0.5", "ann", "box");
        relay.send("MXSrvEnter", "Male", "NotOnAway", "10.1.0.7", "Bob", "bobbox");
        QTRY_VERIFY(copy.fixture.session->users().LVFindItem(u"Bob"_s) >= 0);
        const QByteArray serial = "12345";
        // The text after the target id and a NUL is encoded twice: first under the sender's nick,
        // then under the packet serial.
        const QByteArray body = Szyfruj(Szyfruj(targetId + '\0' + "psst", "Bob"), serial);
        const QByteArray packet =
            BuildPacket("MXSrvPriv", serial, "1", "2", "3", "Bob", "10.1.0.7"_ba + '\0' + body);
        // Written directly instead of through send, because send draws a random serial and this
        // body depends on the serial.
        relay.client->write(*TcpFrameCodec::encode(Szyfruj(packet, relay.key())));
        relay.send("TServerMessage", "2", "9", "<Random3>", "Relay", "marker");
        QTRY_VERIFY(copy.hasLine(u"Server connection: marker"_s));
        // An accepted line opens one line in Bob's window, keyed by his nick and address.
        QCOMPARE(copy.fixture.frontEnd.texts(u"Bob10.1.0.7"_s).size(), accepted ? 1 : 0);
    }

    void fileOffersDoNotCrossTheRelay() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        const QString refusal = copy.fixture.session->language().LngToStr0(554, 0);
        // A folder offer is not sent to the relay; the copy shows refusal text 554 instead.
        copy.fixture.session->broadcast("TSendDirRequest", "Bob", "100", "<Random3>", "docs");
        copy.fixture.session->typeLine(u"after the offer"_s);
        // The line typed after the offer still arrives, and nothing else came before it.
        QTRY_COMPARE(relay.ofType("TPublic").size(), 1);
        QVERIFY(relay.ofType("TSendDirRequest").isEmpty());
        QCOMPARE(copy.fixture.frontEnd.texts().count(refusal), 1);

        // Offering a file to a user in the room: refused before any transfer window opens.
        relay.send("MXSrvEnter", "Male", "NotOnAway", "10.1.0.7", "Bob", "bobbox");
        QTRY_VERIFY(copy.fixture.session->users().LVFindItem(u"Bob"_s) >= 0);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"notes.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("some notes") > 0);
        file.close();
        FileTransfers& transfers = copy.fixture.session->transfers();
        QSignalSpy windowChanges(&transfers.upload(), &Upload::changed);
        // Both sendFile and sendFolder return false before any transfer starts, and no
        // Upload::changed is emitted.
        QVERIFY(!transfers.sendFile(u"Bob"_s, file.fileName()));
        QVERIFY(!transfers.folders().sendFolder(u"Bob"_s, dir.path()));
        QVERIFY(!transfers.upload().windowOpen);
        QVERIFY(!transfers.upload().Uploading);
        QVERIFY(!transfers.folders().upload().active());
        QCOMPARE(windowChanges.size(), 0);
        // Three refusals: one from the broadcast, one for the file, one for the folder; none of
        // them are errors.
        QCOMPARE(copy.fixture.frontEnd.texts().count(refusal), 3);
        QVERIFY(copy.fixture.frontEnd.errors.isEmpty());
        copy.fixture.session->typeLine(u"after the file"_s);
        QTRY_COMPARE(relay.ofType("TPublic").size(), 2);
        QVERIFY(relay.ofType("TSendFileRequest").isEmpty());
    }

    void leavingClosesInOrderAfterTheLeavePacket() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        // Closing the main form sends the TExit first, and only then closes the connection.
        copy.fixture.session->FormClose();
        QTRY_COMPARE(relay.disconnects, 1);
        QCOMPARE(relay.types().last(), "TExit"_ba);
    }

    void disconnectByTheUserStaysDisconnected() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        // A user disconnect turns the state Off at once, and two minutes later no reconnect has
        // been tried.
        copy.server().toggle();
        QCOMPARE(copy.server().state(), ServerConnection::State::Off);
        QTRY_COMPARE(relay.disconnects, 1);
        QCOMPARE(relay.types().last(), "TExit"_ba);
        copy.fixture.session->typeLine(u"after"_s);
        QVERIFY(copy.hasLine(u"<Not Connected!!!>"_s));
        const QStringList before = copy.states;
        copy.fixture.advance(120000);
        QCOMPARE(copy.states, before);
        QCOMPARE(copy.server().state(), ServerConnection::State::Off);

        // The button connects again; the password is known for this run.
        copy.server().toggle();
        QTRY_VERIFY(loggedIn(copy));
        QCOMPARE(relay.connections, 2);
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 1);
    }

    void withoutAPasswordThereIsNoConnection() {
        FakeRelay relay;
        // The start-up prompt is cancelled, text 556 is shown and no connection is ever tried.
        ServerCopy copy(relay, std::nullopt);
        QVERIFY(copy.hasLine(copy.fixture.session->language().LngToStr0(556, 0)));
        copy.fixture.advance(120000);
        QVERIFY(copy.states.isEmpty()); // never "connecting"
        QCOMPARE(copy.server().state(), ServerConnection::State::Off);
        QCOMPARE(copy.fixture.frontEnd.passwordPrompts.size(), 1);
    }

    void serverSettingsDefaultsAndBadPort() {
        SessionFixture copy;
        // 70000 does not fit in 16 bits, so the default port 22987 is used and a line names the
        // key and its value.
        copy.preset(u"ServerPort"_s, 70000);
        copy.start();
        const Settings& settings = *copy.settings;
        QVERIFY(settings.LanMode());
        QCOMPARE(settings.ServerPort(), quint16(22987));
        QVERIFY(copy.frontEnd.linesContaining(u"\"ServerPort\" holds \"70000\""_s).size() == 1);
        // LAN mode never opens the session, and the session button does nothing there.
        copy.session->server().toggle();
        QCOMPARE(copy.session->server().state(), ServerConnection::State::Off);
    }

    void loginThatNeverFinishesIsGivenUpAndTriedAgain() {
        FakeRelay relay;
        relay.requestLogin = false;
        ServerCopy copy(relay);
        // The TCP connection is up, but without a request the copy waits in Login.
        QTRY_COMPARE(copy.server().state(), ServerConnection::State::Login);
        // The connection started during start-up, at the clock's time 0.
        copy.fixture.advance(ServerConnection::LoginLimitMs - copy.fixture.clock.elapsed() - 1);
        QCOMPARE(copy.server().state(), ServerConnection::State::Login);
        copy.fixture.advance(1);
        QCOMPARE(copy.server().state(), ServerConnection::State::Reconnecting);
        const LanguageTable& lng = copy.fixture.session->language();
        // Text 670 formatted with "20" reports the login that was given up, then the usual first
        // retry at 2 s.
        QVERIFY(copy.hasLine(lng.LngToStr1(670, 0, u"20"_s)));
        QVERIFY(copy.hasLine(u"Connecting to the server again in 2 s (attempt 1)."_s));
        QTRY_COMPARE(relay.disconnects, 1);

        // Set again before the retry so the second connection gets its request and can log in.
        relay.requestLogin = true;
        copy.fixture.advance(2000);
        QTRY_VERIFY(loggedIn(copy));
        QCOMPARE(relay.connections, 2);
        // Logged in, the limit no longer applies.
        copy.fixture.advance(ServerConnection::LoginLimitMs);
        QVERIFY(loggedIn(copy));
    }

    void linesTheRelayHadNotConfirmedGoOutAgainAfterTheReconnect() {
        FakeRelay relay;
        ServerCopy copy(relay);
        QTRY_VERIFY(loggedIn(copy));
        MXSession& session = *copy.fixture.session;
        for (const QString& line : {u"one"_s, u"two"_s, u"three"_s})
            session.typeLine(line);
        QTRY_COMPARE(relay.ofType("TPublic").size(), 3);
        // The echo of "two" shows that "one" and "two" arrived; "three" is not known to have.
        relay.echoPublic(relay.ofType("TPublic").at(1));
        // The marker arrives after the echo, so once it is shown the echo has been handled before
        // the abort.
        relay.send("TServerMessage", "2", "9", "<Random3>", "Relay", "marker");
        QTRY_VERIFY(copy.hasLine(u"Server connection: marker"_s));
        relay.client->abort();
        QTRY_COMPARE(copy.server().state(), ServerConnection::State::Reconnecting);
        // Text 671 is formatted with "1".
        QVERIFY(copy.hasLine(session.language().LngToStr1(671, 0, u"1"_s)));
        session.typeLine(u"four"_s);

        relay.received.clear();
        copy.fixture.advance(2000);
        QTRY_VERIFY(loggedIn(copy));
        QTRY_COMPARE(relay.types(), (QByteArrayList{"TLogin", "TEnter", "TPublicKey"}));
        // What waited goes out a moment later, when the others have had time to come back.
        QCOMPARE(session.sender().queued(), 2);
        copy.fixture.advance(ServerConnection::RejoinSettleMs);
        QTRY_COMPARE(relay.ofType("TPublic").size(), 2);
        const auto text = [](const TPacket& p) { return Szyfruj(p.Payload, "70461"); };
        // The re-sent line goes first, then the line typed while reconnecting, and neither is
        // reported as lost.
        QCOMPARE(text(relay.ofType("TPublic").at(0)), "three"_ba);
        QCOMPARE(text(relay.ofType("TPublic").at(1)), "four"_ba);
        QVERIFY(copy.fixture.frontEnd.linesContaining(u"were not sent"_s).isEmpty());
    }
};

// Runs every test slot under a QCoreApplication without a GUI; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(ServerSessionTest)
#include "tst_serversession.moc"
