/*
 * Tests for WireText, which converts between Unicode text and the bytes of one code page. fromName
 * maps a loosely written name or alias to a canonical name, or refuses it. The constructor falls
 * back to windows-1252 when a name is refused, and defaultFor picks a page from a language name.
 */
#include "protocol/WireText.h"

#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

class WireTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a loosely written page name and its canonical form, so one row checks the
    // name lookup and the conversion in both directions.
    void codePages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        // Ł is 0xA3 in windows-1250: what a Polish Windows copy puts on the wire.
        QTest::newRow("windows-1250")
            << u"Windows-1250"_s << u"windows-1250"_s << u"Łukasz zażółć gęślą jaźń"_s
            << QByteArray("\xA3ukasz za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 "
                          "ja\x9F\xF1");
        QTest::newRow("windows-1252")
            << u"windows-1252"_s << u"windows-1252"_s << u"€ café"_s << QByteArray("\x80 caf\xE9");
        QTest::newRow("windows-1251") << u"windows-1251"_s << u"windows-1251"_s << u"Привет"_s
                                      << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
        QTest::newRow("cp1257 alias")
            << u"cp1257"_s << u"windows-1257"_s << u"Ėė"_s << QByteArray("\xCB\xEB");
        QTest::newRow("ICU name") << u"KOI8-R"_s << u"koi8-r"_s << u"да"_s
                                  << QByteArray("\xC4\xC1");
        QTest::newRow("utf-8") << u" UTF-8 "_s << u"utf-8"_s << u"Ł"_s << QByteArray("\xC5\x81");
    }
    void codePages() {
        QFETCH(QString, name);
        QFETCH(QString, canonical);
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        // The spaced, upper-case " UTF-8 " row shows that fromName trims spaces and ignores case
        // before the lookup.
        QCOMPARE(WireText::fromName(name), canonical);
        const WireText page(name);
        QCOMPARE(page.codePage(), canonical);
        QCOMPARE(page.toWire(text), wire);
        QCOMPARE(page.toText(wire), text);
    }

    void unknownOrUnsafeNamesAreRefused() {
        // UTF-16 and EBCDIC are known, but would change the ASCII separators of every packet.
        for (const QString& name : {u"klingon-7"_s, u""_s, u"UTF-16"_s, u"IBM037"_s, u"żółw"_s})
            QVERIFY2(!WireText::fromName(name).has_value(), qPrintable(name));
        // A refused name does not make construction fail; the page falls back to windows-1252.
        QCOMPARE(WireText(u"klingon-7"_s).codePage(), u"windows-1252"_s);
    }

    void unmappableCharactersBecomeQuestionMarks() {
        // Each character the page cannot encode becomes one '?', and the emoji, although it is
        // outside the BMP, also gives only one.
        QCOMPARE(WireText(u"windows-1252"_s).toWire(u"Łódź 😀"_s), QByteArray("?\xF3"
                                                                             "d? ?"));
        QCOMPARE(WireText(u"windows-1251"_s).toWire(u"ab\u001Acd"_s), QByteArray("ab\x1A"
                                                                                 "cd"));
    }

    // Decoding and then encoding all 256 bytes gives the same bytes back, so no byte is lost on
    // these single-byte pages.
    void everyByteRoundTrips() {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        for (const QString& name : {u"windows-1250"_s, u"windows-1252"_s, u"windows-1251"_s}) {
            const WireText text(name);
            QCOMPARE(text.toWire(text.toText(all)), all);
        }
    }

    void aCopyKeepsItsCodePage() {
        // Both copy construction and assignment carry the code page over to the copy.
        WireText copy(WireText(u"windows-1250"_s));
        QCOMPARE(copy.toWire(u"ł"_s), QByteArray("\xB3"));
        copy = WireText(u"windows-1251"_s);
        QCOMPARE(copy.toWire(u"д"_s), QByteArray("\xE4"));
    }

    void defaultsFollowTheLanguage() {
        // Polski and Romanian both map to windows-1250, and English maps to windows-1252.
        QCOMPARE(WireText::defaultFor(u"Polski"_s), u"windows-1250"_s);
        QCOMPARE(WireText::defaultFor(u"Romanian"_s), u"windows-1250"_s);
        QCOMPARE(WireText::defaultFor(u"English"_s), u"windows-1252"_s);
    }
};

QTEST_GUILESS_MAIN(WireTextTest)
#include "tst_wiretext.moc"
