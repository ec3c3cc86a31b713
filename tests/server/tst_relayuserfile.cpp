// murmurax-relay --add-user: the account line it writes is what the relay accepts, the file is
// owner-only, a login's old line is replaced and everything else kept, and a broken file or an
// unusable login changes nothing.
#include "server/RelayUserFile.h"
#include "server/RelayUsers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// Returns empty bytes when the file cannot be opened. A file that was never created therefore
// compares equal to an empty `existing` in refusals.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the raw 16-byte digest; the tests compare its hex form with the file's lines.
QByteArray md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

} // namespace

class RelayUserFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addsReplacesAndKeepsTheRest() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"users"_s);
        bool replaced = true;
        QString error;
        // "café" as a windows-1252 copy's login sends it: é is one byte.
        QVERIFY2(RelayUserFile::addUser(path, u"ann"_s, u"caf\u00e9"_s, u"windows-1252"_s,
                                        &replaced, &error),
                 qPrintable(error));
        // The first add to a file that does not exist yet is not a replacement.
        QVERIFY(!replaced);
        // After removing the user read and write bits, exactly the owner read and write bits must
        // remain, so no group or other bits are set.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);

        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // A hand-written comment line must survive every later rewrite of the file.
        file.write("# the office\n");
        file.close();
        QVERIFY(RelayUserFile::addUser(path, u"bob"_s, u"pw"_s, u"utf-8"_s, &replaced, &error));
        QVERIFY(!replaced);
        QVERIFY(RelayUserFile::addUser(path, u"ann"_s, u"new one"_s, u"windows-1250"_s, &replaced,
                                       &error));
        QVERIFY(replaced);

        const QByteArray text = readAll(path);
        // Ann's line is replaced in place at the top, carrying the digest of "new one". The
        // comment and Bob's line follow unchanged and in order.
        QCOMPARE(text, "ann:" + md5("new one").toHex() +
                           "\n# the office\nbob:" + md5("pw").toHex() + "\n");
        const std::optional<RelayUsers> users = RelayUsers::load(path, &error);
        QVERIFY2(users, qPrintable(error));
        QCOMPARE(users->size(), 2);
        QVERIFY(users->check("ann", md5("new one")));
        QVERIFY(!users->check("ann", md5("caf\xe9")));
        // No leftover file with the ".new" suffix remains after the writes.
        QVERIFY(!QFile::exists(path + u".new"_s));
    }

    void digestOfTheCodePagesBytes() {
        QString error;
        // The digest is taken over the password's bytes in the chosen code page: é is the single
        // byte E9 in windows-1252 and the two bytes C3 A9 in UTF-8, so the two lines differ.
        QCOMPARE(RelayUserFile::line(u"ann"_s, u"caf\u00e9"_s, u"windows-1252"_s, &error),
                 "ann:" + md5("caf\xe9").toHex());
        QCOMPARE(RelayUserFile::line(u"ann"_s, u"caf\u00e9"_s, u"UTF-8"_s, &error),
                 "ann:" + md5("caf\xc3\xa9").toHex());
    }

    void refusals_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("empty login") << QString() << u"pw"_s << u"utf-8"_s << QByteArray();
        QTest::newRow("comment login") << u"#ann"_s << u"pw"_s << u"utf-8"_s << QByteArray();
        QTest::newRow("line break") << u"a\nb:00"_s << u"pw"_s << u"utf-8"_s << QByteArray();
        QTest::newRow("blank at the end") << u"ann "_s << u"pw"_s << u"utf-8"_s << QByteArray();
        QTest::newRow("unknown code page") << u"ann"_s << u"pw"_s << u"cp-none"_s << QByteArray();
        // ł and ź have no byte in windows-1252, so this password cannot be encoded in that code
        // page.
        QTest::newRow("code page cannot carry it")
            << u"ann"_s << u"\u0142\u00f3d\u017a"_s << u"windows-1252"_s << QByteArray();
        QTest::newRow("malformed file")
            << u"ann"_s << u"pw"_s << u"utf-8"_s << QByteArray("bob:notahexdigest\n");
    }
    // Each bad input must fail with a non-empty reason and leave the file byte for byte as it was.
    // A file that did not exist must still be absent or empty.
    void refusals() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, codePage);
        QFETCH(QByteArray, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"users"_s);
        if (!existing.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
        }
        bool replaced = false;
        QString error;
        QVERIFY(!RelayUserFile::addUser(path, login, password, codePage, &replaced, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), existing);
    }
};

QTEST_GUILESS_MAIN(RelayUserFileTest)
#include "tst_relayuserfile.moc"
