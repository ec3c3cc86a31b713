// Relays reach their broker over TLS: the broker's certificate is checked against the CA the
// operator names, and the broker password's file must be the owner's alone.
#include "BrokerRelays.h"
#include "MosquittoBroker.h"
#include "RelayTestClient.h"
#include "common/Clock.h"
#include "protocol/TextHelpers.h"
#include "server/RelayBrokerBridge.h"
#include "server/RelayServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;

class RelayBrokerTlsTest : public QObject {
    Q_OBJECT

    SystemClock clock;
    // Both tests share this temporary directory for the certificates, keys and password file they
    // write, and QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir dir;
    // Every relay started through start() appends its events here; the first test searches them
    // for the reason a relay could not link.
    QList<RelayEvent> events;

    QString path(const QString& name) const { return dir.filePath(name); }

    // A self-signed certificate for 127.0.0.1 and its key: NAME.crt, NAME.key.
    bool makeCertificate(const QString& name) {
        return QProcess::execute(
                   QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                    path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                    path(name + QStringLiteral(".crt"))}) == 0;
    }

    // These relays differ from the plain broker setup only in brokerTls; each test then adds the
    // CA file, user or password file it needs.
    static RelayConfig config(const QByteArray& id, quint16 brokerPort) {
        RelayConfig config = BrokerRelayConfig(id, brokerPort);
        config.brokerTls = true;
        return config;
    }
    std::unique_ptr<RelayServer> start(const RelayConfig& config) {
        return StartRelay(config, clock, events);
    }
    static bool linked(const RelayServer& server) { return WaitLinked(server); }

private Q_SLOTS:
    void onlyTheBrokersCertificateIsTrusted() {
        QVERIFY(makeCertificate(QStringLiteral("broker")) &&
                makeCertificate(QStringLiteral("stranger")));
        MosquittoBroker broker;
        broker.setTls(path(QStringLiteral("broker.crt")), path(QStringLiteral("broker.key")));
        QVERIFY(broker.start());

        RelayConfig north = config("north", broker.port());
        north.brokerCaFile = path(QStringLiteral("broker.crt"));
        RelayConfig south = config("south", broker.port());
        south.brokerCaFile = path(QStringLiteral("broker.crt"));
        RelayConfig fooled = config("fooled", broker.port());
        // The fooled relay trusts only the stranger's self-signed certificate, which cannot vouch
        // for the broker's, so its TLS handshake must fail.
        fooled.brokerCaFile = path(QStringLiteral("stranger.crt"));
        auto northRelay = start(north);
        auto southRelay = start(south);
        auto fooledRelay = start(fooled);
        QVERIFY(northRelay && southRelay && fooledRelay);
        // Only north and south are awaited here; the fooled relay never links, so it is checked
        // through its events instead.
        QVERIFY(linked(*northRelay) && linked(*southRelay));

        // A broker the relay cannot verify is never linked to; the operator is told why.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::any_of(events.begin(), events.end(), [](const RelayEvent& e) {
                    return e.kind == u"broker" && e.text.contains(u"cannot reach the broker") &&
                           e.text.contains(u"TLS");
                });
            },
            10000));
        // The event alone is not enough: the link must still be down after the refusal has been
        // reported.
        QVERIFY(!fooledRelay->brokerBridge()->isLinked());

        RelayTestClient ann, bob;
        // No TEnter is sent, yet the test expects a public line from a logged-in user to reach the
        // other relay.
        QVERIFY(ann.logIn(northRelay->port(), "Ann") && bob.logIn(southRelay->port(), "Bob"));
        ann.send("TPublic", Random1, Random2, Random3, "over TLS");
        QVERIFY(QTest::qWaitFor([&] { return bob.has("MXSrvPublic"); }, 10000));
        // endsWith is used because the crossed payload carries the sender's address and a NUL
        // before the text.
        QVERIFY(bob.take("MXSrvPublic").constFirst().Payload.endsWith("over TLS"));
    }

    void aPasswordFileOthersCanReadIsRefused() {
        QFile file(path(QStringLiteral("broker-password")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret\n");
        file.close();
        // ReadOther is the only permission beyond the owner's, so the refusal below can only come
        // from that bit.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther));
        // The broker port is never reached; the test expects listen to fail on the password file's
        // permissions.
        RelayConfig relay = config("north", 1);
        relay.brokerUser = QStringLiteral("relay");
        relay.brokerPasswordFile = file.fileName();
        RelayServer server(relay, clock);
        QString error;
        QVERIFY(!server.listen(&error));
        QVERIFY2(error.contains(u"readable or writable by others"), qPrintable(error));
        // The error must name the problem without echoing the file's contents.
        QVERIFY(!error.contains(u"secret"));
    }
};

QTEST_GUILESS_MAIN(RelayBrokerTlsTest)
#include "tst_relaybrokertls.moc"
