// The numbers and names file transfer shows and trusts: time left, rate, percentages, the file
// names another machine sends, decimal counts and the hex of block mode.
#include "transfer/TransferText.h"

#include <QTest>

using namespace mx;
using namespace mx::TransferText;
using namespace Qt::StringLiterals;

class tst_TransferText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeLeft_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours") << qint64(3725) << u"1 h 2 min 5 sec"_s;
        QTest::newRow("minutes") << qint64(65) << u"1 min 5 sec"_s;
        QTest::newRow("seconds") << qint64(59) << u"59 sec"_s;
        QTest::newRow("whole hour") << qint64(3600) << u"1 h 0 min 0 sec"_s;
    }
    void timeLeft() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimeLeftText(seconds), text);
    }

    void rate() {
        const auto rate = RateOf(250000, 2500000);
        QVERIFY(rate);
        QCOMPARE(rate->rate, u"250.0 kB/sec"_s);
        QCOMPARE(rate->timeLeft, u"10 sec"_s);
        // No byte in the last second: nothing, so the window keeps its previous text.
        QVERIFY(!RateOf(0, 2500000));
        // Beyond 32 bits: a 5 GB rest at 1 MB/s.
        QCOMPARE(RateOf(1000000, 5000000000LL)->timeLeft, u"1 h 23 min 20 sec"_s);
    }

    void percent_data() {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << qint64(0) << qint64(1000) << 0;
        QTest::newRow("half") << qint64(500) << qint64(1000) << 50;
        QTest::newRow("rounds") << qint64(2) << qint64(3) << 67;
        QTest::newRow("block overshoot") << qint64(1350) << qint64(1000) << 100;
        QTest::newRow("empty") << qint64(0) << qint64(0) << 0;
        QTest::newRow("4 GiB") << (qint64(1) << 31) << (qint64(1) << 32) << 50;
    }
    void percent() {
        QFETCH(qint64, done);
        QFETCH(qint64, size);
        QFETCH(int, percent);
        QCOMPARE(Percent(done, size), percent);
    }

    void safeFileName_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("kept"); // null: refused
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("windows path") << u"C:\\Users\\x\\report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("climbing up") << u"..\\..\\..\\autorun.inf"_s << u"autorun.inf"_s;
        QTest::newRow("unix path") << u"../../etc/passwd"_s << u"passwd"_s;
        QTest::newRow("mixed") << u"a/b\\c.txt"_s << u"c.txt"_s;
        QTest::newRow("drive relative") << u"C:evil.exe"_s << u"evil.exe"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("dot") << u"."_s << QString();
        QTest::newRow("dot dot") << u".."_s << QString();
        QTest::newRow("ends in separator") << u"folder\\"_s << QString();
        QTest::newRow("ends in dot dot") << u"a/.."_s << QString();
        QTest::newRow("drive only") << u"C:"_s << QString();
        QTest::newRow("nul inside") << u"a.txt"_s + QChar(0) + u"junk"_s << QString();
    }
    void safeFileName() {
        QFETCH(QString, offered);
        QFETCH(QString, kept);
        const std::optional<QString> name = SafeFileName(offered);
        QCOMPARE(name.has_value(), !kept.isNull());
        if (name)
            QCOMPARE(*name, kept);
    }

    void parseCount() {
        QCOMPARE(ParseCount("1048576"), std::optional<qint64>(1048576));
        QCOMPARE(ParseCount("3000000000"), std::optional<qint64>(3000000000LL));
        for (const QByteArray& bad :
             {QByteArray(), QByteArray("-5"), QByteArray("+5"), QByteArray("12a"), QByteArray(" 1"),
              QByteArray("99999999999999999999")})
            QVERIFY2(!ParseCount(bad), bad.constData());
    }

    void blockHex() {
        const QByteArray data("\x00\x01\xfe\xff", 4);
        const QByteArray hex = BlockToHex(data);
        QCOMPARE(hex.size(), 900);
        QVERIFY(hex.startsWith("0001FEFF00"));
        const auto back = HexToBlock(hex);
        QVERIFY(back);
        QCOMPARE(back->size(), 450);
        QCOMPARE(back->left(4), data);

        QVERIFY(!HexToBlock(hex.left(899)));
        QVERIFY(!HexToBlock(hex + "0"));
        QByteArray notHex = hex;
        notHex[10] = 'G';
        QVERIFY(!HexToBlock(notHex));
        notHex[10] = ' ';
        QVERIFY(!HexToBlock(notHex));
        // Either digit of a pair, the last one, and bytes above 0x7F are checked too.
        for (const auto& [at, c] : {std::pair{11, 'g'}, {899, 'x'}, {0, '\xC0'}, {1, '\0'}}) {
            notHex = hex;
            notHex[at] = c;
            QVERIFY2(!HexToBlock(notHex), qPrintable(QString::number(at)));
        }

        // Every byte value there and back, upper case out; lower case is read as well.
        QByteArray all(BlockSize, Qt::Uninitialized);
        for (int i = 0; i < BlockSize; ++i)
            all[i] = char(255 - i % 256);
        const QByteArray allHex = BlockToHex(all);
        QCOMPARE(allHex, all.toHex().toUpper());
        QCOMPARE(HexToBlock(allHex), all);
        QCOMPARE(HexToBlock(allHex.toLower()), all);
    }
};

QTEST_GUILESS_MAIN(tst_TransferText)
#include "tst_transfertext.moc"
