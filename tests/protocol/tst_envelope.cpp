/*
 * Tests for the envelope layer. Szyfruj scrambles text with a key. BuildPacket and ParsePacket
 * turn the NUL-separated packet text into fields and back. Small helpers cover NUL splitting, hex
 * and 16-bit word conversion, line-break removal, random serials and gender text, and ProtocolKeys
 * builds the envelope key. Scrambling is checked against fixed answers and as its own inverse:
 * running Szyfruj twice with the same key gives back the input.
 */
#include "TestSupport.h"
#include "protocol/Packet.h"
#include "protocol/ProtocolKeys.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"

#include <QTest>

using namespace mx;
using mx::test::bytes;

class EnvelopeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows cover a one-byte key, the LAN key, a NUL inside the text, text longer than the key,
    // and empty text, which stays empty.
    void scramblesWithKnownAnswers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");
        // Extended key "1K2": the last byte meets "1", the first meets "K".
        QTest::newRow("backwards walk") << QByteArray("AB") << QByteArray("K") << bytes("\x0As");
        // "8Murmurax5": the LAN key begins with 8 and ends with the text's length.
        QTest::newRow("lan key") << QByteArray("Hello") << QByteArray("Murmurax")
                                 << bytes("%\x17\x19!W");
        QTest::newRow("nul in text") << bytes("a\0b") << QByteArray("k") << QByteArray("RkS");
        // "2ab12" repeats: the sixth byte from the end meets "2" again.
        QTest::newRow("longer than key")
            << QByteArray("AAAAAAAAAAAA") << QByteArray("ab") << QByteArray(" ssp# ssp# s");
        QTest::newRow("empty") << QByteArray() << QByteArray("Murmurax") << QByteArray();
    }
    void scramblesWithKnownAnswers() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        QCOMPARE(Szyfruj(text, key), expected);
        // Scrambling the expected output with the same key restores the original text, which shows
        // Szyfruj undoes itself.
        QCOMPARE(Szyfruj(expected, key), text);
    }

    void scramblingDependsOnTextLength() {
        // The same leading bytes meet different key bytes when the text is longer.
        const QByteArray a = Szyfruj("abcdefghij", "Murmurax");
        const QByteArray b = Szyfruj("abcdefghijk", "Murmurax");
        // Only the first 10 bytes are compared, so the difference can come only from the length
        // changing the key, not from the extra byte.
        QVERIFY(a != b.left(10));
        QCOMPARE(Szyfruj(a, "Murmurax"), QByteArray("abcdefghij"));
    }

    // 768 bytes hold each value from 0 to 255 three times, so every byte, including NUL and 0xFF,
    // is round-tripped at several positions.
    void roundTripsEveryByte() {
        QByteArray all;
        for (int i = 0; i < 256 * 3; ++i)
            all.append(char(i));
        QCOMPARE(Szyfruj(Szyfruj(all, "70461"), "70461"), all);
    }

    void buildsTheWireText() {
        // BuildPacket puts the version 1.11 after the serial, which gives eight fields and seven
        // NULs. The payload comes last, so it may contain NULs of its own.
        const QByteArray packet =
            BuildPacket("TWriting", "12345", Random1, Random2, Random3, "Ann", "Writing");
        QCOMPARE(packet, bytes("TWriting\0"
                               "12345\0"
                               "1.11\0<Random1>\0<Random2>\0<Random3>\0"
                               "Ann\0Writing"));
        QCOMPARE(packet.count('\0'), 7);
    }

    // ParsePacket splits only on the first seven NULs, so a NUL inside the payload stays there.
    // With fewer separators, the text after the last NUL becomes the payload, or all of the text
    // when there is no NUL. Missing fields stay empty and the nick falls back to "(null)".
    void parsesPackets_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::newRow("empty payload")
            << BuildPacket("TPublic", "10000", "1", "2", "3", "Ann", "")
            << QByteArrayList{"TPublic", "10000", "1.11", "1", "2", "3", "Ann", ""};
        QTest::newRow("nul in payload")
            << BuildPacket("TPublic", "10000", "1", "2", "3", "Ann", bytes("a\0b"))
            << QByteArrayList{"TPublic", "10000", "1.11", "1", "2", "3", "Ann", bytes("a\0b")};
        QTest::newRow("one nul") << bytes("TEnter\0x")
                                 << QByteArrayList{"TEnter", "", "", "", "", "", "(null)", "x"};
        QTest::newRow("no nul") << QByteArray("garbage")
                                << QByteArrayList{"", "", "", "", "", "", "(null)", "garbage"};
        QTest::newRow("empty") << QByteArray()
                               << QByteArrayList{"", "", "", "", "", "", "(null)", ""};
        // Trimming happens before line breaks are removed: "  Ann \r\n " trims to "Ann \r\n", then
        // loses the break, and ends as "Ann " with its inner space kept.
        QTest::newRow("nick trimmed before line breaks")
            << bytes("T\0s\0v\0a\0b\0c\0  Ann \r\n \0p")
            << QByteArrayList{"T", "s", "v", "a", "b", "c", "Ann ", "p"};
        // A nick made only of spaces counts as blank and becomes "(null)", the same as a missing
        // nick.
        QTest::newRow("blank nick") << bytes("T\0s\0v\0a\0b\0c\0   \0p")
                                    << QByteArrayList{"T", "s", "v", "a", "b", "c", "(null)", "p"};
    }
    void parsesPackets() {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArrayList, fields);
        const TPacket p = ParsePacket(plain);
        const QByteArrayList got{p.PacketType, p.Serial, p.Version, p.Param1,
                                 p.Param2,     p.Param3, p.Nick,    p.Payload};
        QCOMPARE(got, fields);
    }

    // The start position is 1-based, so position 4 in "ab\0cd\0e" is 'c'. When a NUL is found,
    // head gets the text up to it and tail gets the rest. Without a NUL, head keeps its old value
    // and tail gets everything from start, or nothing when start is past the end.
    void splitsAtFirstNul_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("address in front")
            << bytes("10.0.0.1\0hi\0there") << 1 << QByteArray("10.0.0.1") << bytes("hi\0there");
        QTest::newRow("from position 4")
            << bytes("ab\0cd\0e") << 4 << QByteArray("cd") << QByteArray("e");
        QTest::newRow("no nul keeps head")
            << QByteArray("abc") << 2 << QByteArray("old") << QByteArray("bc");
        QTest::newRow("start past end")
            << QByteArray("abc") << 5 << QByteArray("old") << QByteArray();
    }
    void splitsAtFirstNul() {
        QFETCH(QByteArray, text);
        QFETCH(int, start);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        // Both outputs are filled with "old" first, so a row can show which output the call leaves
        // unchanged.
        QByteArray gotHead = "old";
        QByteArray gotTail = "old";
        SplitAtFirstNul(text, start, gotHead, gotTail);
        QCOMPARE(gotHead, head);
        QCOMPARE(gotTail, tail);
    }

    // Only upper-case hex digits are accepted, and empty text gives 0 rather than a refusal.
    void convertsHexDigits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("F") << QByteArray("F") << 15;
        QTest::newRow("A0") << QByteArray("A0") << 160;
        QTest::newRow("FF") << QByteArray("FF") << 255;
        QTest::newRow("lower case") << QByteArray("ff") << -1;
        QTest::newRow("not a digit") << QByteArray("G1") << -1;
    }
    void convertsHexDigits() {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(HexToInt(text).value_or(-1), value);
    }

    void convertsWords() {
        // Words are stored low byte first, so 0x1234 becomes 0x34 then 0x12. A single byte is read
        // as the low byte alone.
        QCOMPARE(WordToStr(0x1234), bytes("\x34\x12"));
        QCOMPARE(StrToWord(bytes("\x34\x12")), 0x1234);
        QCOMPARE(StrToWord(WordToStr(65535)), 65535);
        QCOMPARE(StrToWord(bytes("\x05")), 5);
    }

    void stripsLineBreaks() {
        QByteArray text = "a\r\nb\rc\n";
        StripLineBreaks(text);
        QCOMPARE(text, QByteArray("abc"));
    }

    void drawsSerialsInRange() {
        // Seed 1 makes the 20000 draws repeatable, and each serial must fall between 10000 and
        // 99998.
        QRandomGenerator low(1);
        for (int i = 0; i < 20000; ++i) {
            const int serial = RandomInt(low).toInt();
            QVERIFY(serial >= 10000 && serial <= 99998);
        }
        QCOMPARE(GenderToStr(true), QByteArray("Male"));
        QCOMPARE(GenderToStr(false), QByteArray("Female"));
    }

    void formsTheEnvelopeKey() {
        // In LAN mode the key is the fixed one. Otherwise "Murmurax" is followed by the session
        // text up to its first NUL, limited to 16 bytes, so "0123456789ABCDEFGH" keeps
        // "0123456789ABCDEF".
        ProtocolKeys keys;
        QCOMPARE(keys.envelopeKey(true, "ignored"), QByteArray("Murmurax"));
        QCOMPARE(keys.envelopeKey(false, bytes("abc\0def")), QByteArray("Murmuraxabc"));
        QCOMPARE(keys.envelopeKey(false, "0123456789ABCDEFGH"),
                 QByteArray("Murmurax0123456789ABCDEF"));
    }
};

QTEST_GUILESS_MAIN(EnvelopeTest)
#include "tst_envelope.moc"
