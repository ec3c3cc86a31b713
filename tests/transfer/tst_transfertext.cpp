// The numbers and names file transfer shows and trusts: time left, rate and size in the user's
// language, percentages, the file
// names another machine sends, decimal counts and the hex of block mode.
#include "shell/LanguageTable.h"
#include "transfer/TransferText.h"
#include "transfer/TransferUnits.h"

#include <QTest>

using namespace mx;
using namespace mx::TransferText;
using namespace Qt::StringLiterals;

class tst_TransferText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What a user reads, in English and in Polish: times, rates scaled to the largest unit they
    // reach, sizes of the incoming-file question.
    void units_data() {
        // Each row names the language file to load, which formatter to call ("time", "rate" or
        // anything else for size), the raw value and the exact text expected.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // 3725 s is 3600 + 120 + 5, so every unit from hours down appears; a value under a minute
        // shows only seconds.
        QTest::newRow("hours") << u"English"_s << u"time"_s << qint64(3725) << u"1 h 2 min 5 s"_s;
        QTest::newRow("minutes") << u"English"_s << u"time"_s << qint64(65) << u"1 min 5 s"_s;
        QTest::newRow("seconds") << u"English"_s << u"time"_s << qint64(59) << u"59 s"_s;
        // Rates are in bytes per second and scaled by powers of 1000, so 171442200 gives 171.4
        // MB/s with one decimal.
        QTest::newRow("kB/s") << u"English"_s << u"rate"_s << qint64(250000) << u"250.0 kB/s"_s;
        QTest::newRow("MB/s") << u"English"_s << u"rate"_s << qint64(171442200) << u"171.4 MB/s"_s;
        QTest::newRow("GB/s") << u"English"_s << u"rate"_s << qint64(2500000000LL) << u"2.5 GB/s"_s;
        // The Polish rows expect a comma as the decimal separator and Polish unit words, so the
        // number and unit text follow the loaded language rather than a fixed locale.
        QTest::newRow("pl MB/s") << u"Polski"_s << u"rate"_s << qint64(171442200)
                                 << u"171,4 MB/s"_s;
        QTest::newRow("bytes") << u"English"_s << u"size"_s << qint64(999) << u"999 bytes"_s;
        // 3 GiB is 3221225472 bytes, which is shown as 3.2 GB, so sizes use decimal units too, not
        // binary ones.
        QTest::newRow("3 GiB") << u"English"_s << u"size"_s << qint64(3221225472LL) << u"3.2 GB"_s;
        QTest::newRow("pl 300 MB")
            << u"Polski"_s << u"size"_s << qint64(300000000) << u"300,0 MB"_s;
        QTest::newRow("pl bytes") << u"Polski"_s << u"size"_s << qint64(12) << u"12 bajtów"_s;
    }
    void units() {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        // A fresh table per row, so a language loaded for one row cannot leak into the next.
        LanguageTable lng;
        QVERIFY(lng.LoadLanguageFile(QStringLiteral(MX_SOURCE_DATA_DIR "/lngs"), language,
                                     u"windows-1250"_s));
        // Any kind other than "time" or "rate" falls through to the size formatter.
        const QString shown = kind == u"time"   ? TransferUnits::TimeText(value, lng)
                              : kind == u"rate" ? TransferUnits::RateText(value, lng)
                                                : TransferUnits::SizeText(value, lng);
        QCOMPARE(shown, text);
    }

    void rateLine() {
        LanguageTable lng;
        QVERIFY(lng.LoadLanguageFile(QStringLiteral(MX_SOURCE_DATA_DIR "/lngs"), u"English"_s,
                                     u"windows-1252"_s));
        // 2500000 bytes left at 250000 B/s is 10 s; the expected line is built from the same
        // language entry, filled with the formatted rate and time.
        QCOMPARE(TransferUnits::RateLine(250000, 2500000, lng),
                 lng.LngToStr2(144, 0, u"250.0 kB/s"_s, u"10 s"_s));
        // No byte in the last second: nothing, so the window keeps its previous text.
        QVERIFY(!TransferUnits::RateLine(0, 2500000, lng));
        // Beyond 32 bits: a 5 GB rest at 1 MB/s.
        QCOMPARE(TransferUnits::RateLine(1000000, 5000000000LL, lng),
                 lng.LngToStr2(144, 0, u"1.0 MB/s"_s, u"1 h 23 min 20 s"_s));
    }

    void percent_data() {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("percent");
        // Percent of done over size, rounded to the nearest whole number and capped at 100.
        QTest::newRow("start") << qint64(0) << qint64(1000) << 0;
        QTest::newRow("half") << qint64(500) << qint64(1000) << 50;
        // 2/3 is 66.67, which rounds up to 67 rather than truncating to 66.
        QTest::newRow("rounds") << qint64(2) << qint64(3) << 67;
        // A whole block can carry more than the file's remaining bytes, so done may pass size; the
        // result must still stop at 100.
        QTest::newRow("block overshoot") << qint64(1350) << qint64(1000) << 100;
        // A zero size must give 0 rather than dividing by zero.
        QTest::newRow("empty") << qint64(0) << qint64(0) << 0;
        // Both values exceed 32 bits (2^31 of 2^32), so the arithmetic must stay 64-bit.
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
        // Names come from another machine; only the last component is kept, splitting on both '/'
        // and '\' and dropping a leading drive, so no path can climb out of the download folder.
        QTest::addColumn<QString>("kept"); // null: refused
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("windows path") << u"C:\\Users\\x\\report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("climbing up") << u"..\\..\\..\\autorun.inf"_s << u"autorun.inf"_s;
        QTest::newRow("unix path") << u"../../etc/passwd"_s << u"passwd"_s;
        QTest::newRow("mixed") << u"a/b\\c.txt"_s << u"c.txt"_s;
        QTest::newRow("drive relative") << u"C:evil.exe"_s << u"evil.exe"_s;
        QTest::newRow("empty") << QString() << QString();
        // Refused when nothing usable is left: empty, ".", "..", a trailing separator, a bare
        // drive, or an embedded NUL.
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
        // A null expected string means the name must be refused, so presence is compared before
        // the value.
        QCOMPARE(name.has_value(), !kept.isNull());
        if (name)
            QCOMPARE(*name, kept);
    }

    void parseCount() {
        // Only plain ASCII decimal digits are accepted; 3000000000 checks that counts above 32
        // bits still parse.
        QCOMPARE(ParseCount("1048576"), std::optional<qint64>(1048576));
        QCOMPARE(ParseCount("3000000000"), std::optional<qint64>(3000000000LL));
        // Empty input, a sign, trailing letters, a leading space and a value too big for qint64
        // must all be rejected rather than clipped.
        for (const QByteArray& bad :
             {QByteArray(), QByteArray("-5"), QByteArray("+5"), QByteArray("12a"), QByteArray(" 1"),
              QByteArray("99999999999999999999")})
            QVERIFY2(!ParseCount(bad), bad.constData());
    }

    void blockHex() {
        const QByteArray data("\x00\x01\xfe\xff", 4);
        const QByteArray hex = BlockToHex(data);
        // Four bytes are zero-filled to a 450-byte block, which gives 900 upper-case hex digits,
        // so the padding shows right after FEFF.
        QCOMPARE(hex.size(), 900);
        QVERIFY(hex.startsWith("0001FEFF00"));
        const auto back = HexToBlock(hex);
        QVERIFY(back);
        QCOMPARE(back->size(), 450);
        QCOMPARE(back->left(4), data);

        // Decoding needs exactly 900 digits: one short or one extra is refused.
        QVERIFY(!HexToBlock(hex.left(899)));
        QVERIFY(!HexToBlock(hex + "0"));
        QByteArray notHex = hex;
        // A non-hex letter or a space at one position rejects the whole block instead of being
        // skipped.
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
        // Lower-case digits decode to the same bytes, although encoding always writes upper case.
        QCOMPARE(HexToBlock(allHex.toLower()), all);
    }
};

QTEST_GUILESS_MAIN(tst_TransferText)
#include "tst_transfertext.moc"
