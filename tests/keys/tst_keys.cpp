// The key pieces on their own: the key pair on disk, trust on first use, sealing and opening.
#include "keys/FileStream.h"
#include "keys/Fingerprint.h"
#include "keys/Identity.h"
#include "keys/KnownKeys.h"
#include "keys/NonceLog.h"
#include "keys/SealedLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// Returns only the nine permission bits, or -1 when stat fails, so a comparison with 0600 or 0700
// checks the exact owner-only rights and nothing looser.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Builds a fresh libsodium key-exchange pair and keeps only its public half, giving distinct keys
// for the fingerprint and trust checks.
PublicKey randomKey() {
    KeyPair pair;
    crypto_kx_keypair(pair.publicKey.bytes.data(), pair.secretKey.data());
    return pair.publicKey;
}

} // namespace

class KeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first load creates the folder with mode 0700 and the key file with mode 0600.
    void identityIsMadeOnceAndKeptOwnerOnly() {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("data/keys"));
        const Identity first = Identity::loadOrCreate(folder);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QVERIFY(first.created && first.stored);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(Identity::fileName(folder)), 0600);

        // A file loosened by hand is tightened again and gives the same pair.
        QFile::setPermissions(Identity::fileName(folder),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // Adding read rights for others by hand does not stop the load: the same pair comes back
        // and the file is set to 0600 again.
        const Identity again = Identity::loadOrCreate(folder);
        QVERIFY(!again.created && again.stored);
        QCOMPARE(again.keys.publicKey, first.keys.publicKey);
        QCOMPARE(modeOf(Identity::fileName(folder)), 0600);
        QCOMPARE(Fingerprint(again.keys.publicKey), Fingerprint(first.keys.publicKey));
    }

    void damagedIdentityIsLeftAlone() {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("keys"));
        const Identity first = Identity::loadOrCreate(folder);
        QFile file(Identity::fileName(folder));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.size() - 1] = char(bytes.back() ^ 1); // the secret no longer fits the key
        file.seek(0);
        file.write(bytes);
        file.close();

        // A pair that does not match is reported as an error and not stored, and a different pair
        // is returned in its place.
        const Identity second = Identity::loadOrCreate(folder);
        QVERIFY(!second.error.isEmpty());
        QVERIFY(!second.stored);
        QVERIFY(!(second.keys.publicKey == first.keys.publicKey));
        // The damaged file is left byte for byte as it was, so the user can still recover it.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void fingerprintIsEightGroupsOfDigits() {
        const PublicKey key = randomKey();
        const QString fingerprint = Fingerprint(key);
        // Eight groups of exactly five digits, separated by single spaces.
        QVERIFY2(QRegularExpression(QStringLiteral("^(\\d{5} ){7}\\d{5}$"))
                     .match(fingerprint)
                     .hasMatch(),
                 qPrintable(fingerprint));
        QVERIFY(Fingerprint(randomKey()) != fingerprint);
    }

    void trustOnFirstUse() {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("keys/known-keys"));
        const PublicKey first = randomKey();
        const PublicKey second = randomKey();
        {
            KnownKeys known(file);
            QString error;
            QVERIFY(known.load(&error));
            // Names are matched without regard to case, so Bob, bob and BOB are one entry.
            QCOMPARE(known.see(u"Bob"_s, first), KnownKeys::Seen::New);
            QCOMPARE(known.see(u"bob"_s, first), KnownKeys::Seen::Same);
            QVERIFY(known.verify(u"Bob"_s));
            // A different key first reports Changed and then StillChanged while the change waits.
            // Meanwhile the stored key stays the first one and verify is refused.
            QCOMPARE(known.see(u"BOB"_s, second), KnownKeys::Seen::Changed);
            QCOMPARE(known.see(u"Bob"_s, second), KnownKeys::Seen::StillChanged);
            QVERIFY(!known.verify(u"Bob"_s)); // not while a change waits
            QVERIFY(known.find(u"Bob"_s)->key == first);
            // An empty error means every change above was saved without failure.
            QVERIFY(known.takeError().isEmpty());
        }
        // The known-keys file is written owner-only, like the identity file.
        QCOMPARE(modeOf(file), 0600);
        // The change waits across a restart, until the user accepts it.
        KnownKeys known(file);
        QString error;
        QVERIFY(known.load(&error));
        // After the reload, both the verified flag and the waiting key are still there.
        QVERIFY(known.find(u"Bob"_s)->verified);
        QVERIFY(known.find(u"Bob"_s)->pending == second);
        // Trust swaps in the waiting key and clears verified, because the new key has not been
        // checked. A second trust has nothing waiting and fails.
        QVERIFY(known.trust(u"Bob"_s));
        QVERIFY(known.find(u"Bob"_s)->key == second);
        QVERIFY(!known.find(u"Bob"_s)->verified);
        QVERIFY(!known.trust(u"Bob"_s));
        QVERIFY(!known.verify(u"Nobody"_s));
    }

    void damagedKnownKeysFileIsRefused() {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("known-keys"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A valid header followed by an entry that does not parse as a key must fail the whole
        // load instead of being skipped.
        f.write("murmurax-known-keys 1\nQm9i notakey t -\n");
        f.close();
        KnownKeys known(file);
        QString error;
        QVERIFY(!known.load(&error));
        QVERIFY(!error.isEmpty());
    }

    void sealedBytesOpenOnlyForThePartnerUnchanged() {
        KeyPair alice, bob, mallory;
        for (KeyPair* p : {&alice, &bob, &mallory})
            crypto_kx_keypair(p->publicKey.bytes.data(), p->secretKey.data());
        // Each side derives its send and receive keys from its own pair and the other's public
        // key, so Alice's tx and Bob's rx belong together.
        const auto aliceKeys = SealedLine::derive(alice, bob.publicKey);
        const auto bobKeys = SealedLine::derive(bob, alice.publicKey);
        // Mallory derives with Alice's public key but his own pair, which does not give Bob's
        // keys.
        const auto malloryKeys = SealedLine::derive(mallory, alice.publicKey);
        QVERIFY(aliceKeys && bobKeys && malloryKeys);

        const QByteArray plain = "Zażółć gęślą jaźń \xe2\x98\x83";
        const QByteArray sealed = SealedLine::seal(aliceKeys->tx, SealedLine::Purpose::Line, plain);
        QVERIFY(!sealed.contains(plain));
        const auto opened = SealedLine::open(bobKeys->rx, SealedLine::Purpose::Line, sealed);
        QVERIFY(opened);
        QCOMPARE(opened->plain, plain);
        // The nonce is stored in the clear right after the first byte, NonceBytes long, and open
        // reports it so that repeats can be checked.
        QCOMPARE(opened->nonce, sealed.mid(1, qsizetype(SealedLine::NonceBytes)));
        // A second seal of the same text has a fresh nonce.
        QVERIFY(SealedLine::seal(aliceKeys->tx, SealedLine::Purpose::Line, plain) != sealed);

        // Every damage fails: a flipped byte anywhere, a cut, another purpose, another key, the
        // sender's own direction.
        for (qsizetype i = 0; i < sealed.size(); i += 7) {
            QByteArray flipped = sealed;
            flipped[i] = char(flipped[i] ^ 0x20);
            QVERIFY(!SealedLine::open(bobKeys->rx, SealedLine::Purpose::Line, flipped));
        }
        QVERIFY(!SealedLine::open(bobKeys->rx, SealedLine::Purpose::Line, sealed.chopped(1)));
        QVERIFY(!SealedLine::open(bobKeys->rx, SealedLine::Purpose::Line, sealed.left(10)));
        // The purpose is bound into the seal, so a line cannot be opened as a file key.
        QVERIFY(!SealedLine::open(bobKeys->rx, SealedLine::Purpose::FileKey, sealed));
        QVERIFY(!SealedLine::open(malloryKeys->rx, SealedLine::Purpose::Line, sealed));
        // Alice's rx is for the other direction, so she cannot open what she sent herself.
        QVERIFY(!SealedLine::open(aliceKeys->rx, SealedLine::Purpose::Line, sealed));
        // Padding hides the exact length.
        QCOMPARE(SealedLine::seal(aliceKeys->tx, SealedLine::Purpose::Line, "a").size(),
                 SealedLine::seal(aliceKeys->tx, SealedLine::Purpose::Line, "abcdef").size());
    }

    void twoCopiesOfOneUserOpenEachOther() {
        KeyPair pair;
        crypto_kx_keypair(pair.publicKey.bytes.data(), pair.secretKey.data());
        // Deriving with one's own public key has to work, so two copies of one user can read each
        // other's lines.
        const auto keys = SealedLine::derive(pair, pair.publicKey);
        QVERIFY(keys);
        const QByteArray sealed = SealedLine::seal(keys->tx, SealedLine::Purpose::Line, "hi");
        QVERIFY(SealedLine::open(keys->rx, SealedLine::Purpose::Line, sealed));
    }

    // The sizes cover empty, one byte, exactly one chunk, and three chunks plus 5 bytes.
    void fileStreamOpensOnlyWholeAndUntouched_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("one chunk") << FileStream::ChunkBytes;
        QTest::newRow("chunks and a bit") << 3 * FileStream::ChunkBytes + 5;
    }

    void fileStreamOpensOnlyWholeAndUntouched() {
        QFETCH(qint64, size);
        QByteArray file(size, Qt::Uninitialized);
        randombytes_buf(file.data(), size_t(file.size()));
        const FileStream::FileKey key = FileStream::newKey();
        FileStream::Sealer sealer(key);
        QByteArray wire = sealer.header();
        qint64 at = 0;
        // do-while pushes at least once, so an empty file still sends one empty final chunk. For
        // 3·ChunkBytes+5, four pushes are made, and only the 5-byte last one is final.
        do {
            const QByteArray chunk = file.mid(at, FileStream::ChunkBytes);
            at += chunk.size();
            wire += sealer.push(chunk, at >= size);
        } while (at < size);
        // wireSize predicts the exact length of the header plus all sealed chunks for a given
        // plain size.
        QCOMPARE(qint64(wire.size()), FileStream::wireSize(size));

        // Whole, in pieces of any size: the file comes back.
        const auto openAll = [&](const QByteArray& bytes, qsizetype piece) {
            FileStream::Opener opener(key, size);
            QByteArray plain;
            FileStream::Opener::Result result = FileStream::Opener::Result::More;
            for (qsizetype i = 0; i < bytes.size() && result != FileStream::Opener::Result::Failed;
                 i += piece)
                result = opener.take(bytes.mid(i, piece), plain);
            return std::pair{result, plain};
        };
        // 70001 does not fall on chunk boundaries, so the opener has to buffer partial chunks
        // between calls.
        for (const qsizetype piece : {qsizetype(1000), qsizetype(70001), wire.size()}) {
            const auto [result, plain] = openAll(wire, piece);
            QCOMPARE(result, FileStream::Opener::Result::Done);
            QCOMPARE(plain, file);
        }
        // A flipped byte anywhere fails; a cut-off stream never ends; bytes after the end fail.
        for (const qsizetype i : {qsizetype(0), qsizetype(30), wire.size() / 2, wire.size() - 1}) {
            QByteArray flipped = wire;
            flipped[i] = char(flipped[i] ^ 1);
            QCOMPARE(openAll(flipped, 4096).first, FileStream::Opener::Result::Failed);
        }
        // Missing bytes leave the opener waiting for More, never Done, so a truncated file is not
        // reported as complete.
        QCOMPARE(openAll(wire.chopped(1), 4096).first, FileStream::Opener::Result::More);
        // Bytes after the final chunk are refused.
        QCOMPARE(openAll(wire + "x", wire.size() + 1).first, FileStream::Opener::Result::Failed);
        // Another key opens nothing.
        FileStream::Opener stranger(FileStream::newKey(), size);
        QByteArray plain;
        QCOMPARE(stranger.take(wire, plain), FileStream::Opener::Result::Failed);
        QVERIFY(plain.isEmpty());
    }

    void fileStreamRefusesAnEarlyEnd() {
        // A stream that ends with FINAL on its first chunk of a two-chunk file is cut short.
        const FileStream::FileKey key = FileStream::newKey();
        FileStream::Sealer sealer(key);
        const QByteArray wire =
            sealer.header() + sealer.push(QByteArray(FileStream::ChunkBytes, 'a'), true);
        // The expected size is larger than what the final chunk closes, so a final mark that comes
        // too early fails.
        FileStream::Opener opener(key, FileStream::ChunkBytes + 10);
        QByteArray plain;
        QCOMPARE(opener.take(wire, plain), FileStream::Opener::Result::Failed);
    }

    void nonceLogRefusesRepeatsWithinItsCapacity() {
        NonceLog log;
        QVERIFY(log.firstTime("a"));
        QVERIFY(!log.firstTime("a"));
        // Capacity new distinct nonces push "a" out of the log, since the memory is bounded.
        for (int i = 0; i < NonceLog::Capacity; ++i)
            QVERIFY(log.firstTime(QByteArray::number(i)));
        QVERIFY(log.firstTime("a")); // forgotten: bounded memory
    }
};

// Runs the key tests without a GUI application.
QTEST_GUILESS_MAIN(KeysTest)
#include "tst_keys.moc"
