// What the keyring's answers mean for the server password: only a keyring that answered (with
// the password or "no such entry") counts; every other answer is "no keyring here", which asks
// the user without an error line.
#include "server/KeyringPassword.h"

#include <QTest>
#include <qt6keychain/keychain.h>

using namespace mx;
using namespace Qt::StringLiterals;

class KeyringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readResults_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<bool>("canStore");
        QTest::newRow("found") << int(QKeychain::NoError) << true << true;
        QTest::newRow("no entry yet") << int(QKeychain::EntryNotFound) << false << true;
        // libsecret without a Secret Service, and no session bus at all, answer OtherError.
        QTest::newRow("no Secret Service") << int(QKeychain::OtherError) << false << false;
        QTest::newRow("no backend") << int(QKeychain::NoBackendAvailable) << false << false;
        QTest::newRow("not implemented") << int(QKeychain::NotImplemented) << false << false;
        QTest::newRow("locked, user said no")
            << int(QKeychain::AccessDeniedByUser) << false << false;
        QTest::newRow("access denied") << int(QKeychain::AccessDenied) << false << false;
    }
    void readResults() {
        QFETCH(int, error);
        QFETCH(bool, hasPassword);
        QFETCH(bool, canStore);
        const PasswordSource::Result result = KeyringPassword::readResult(error, u"s3cret"_s);
        QCOMPARE(result.password.has_value(), hasPassword);
        if (hasPassword)
            QCOMPARE(*result.password, u"s3cret"_s);
        QCOMPARE(result.canStore, canStore);
        QVERIFY(result.problem.isEmpty());
    }
};

QTEST_GUILESS_MAIN(KeyringTest)
#include "tst_keyring.moc"
