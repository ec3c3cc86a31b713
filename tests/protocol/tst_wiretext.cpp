#include "protocol/WireText.h"

#include <QTest>

using namespace mx;

class WireTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void polishNickSurvivesWindows1250() {
        const WireText cp1250(WireText::CodePage::Windows1250);
        // Ł is 0xA3 in windows-1250: what a Polish Windows copy puts on the wire.
        const QByteArray wire("\xA3ukasz");
        QCOMPARE(cp1250.toText(wire), QStringLiteral("Łukasz"));
        QCOMPARE(cp1250.toWire(QStringLiteral("Łukasz")), wire);
        QCOMPARE(cp1250.toWire(QStringLiteral("zażółć gęślą jaźń")),
                 QByteArray("za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"));
    }

    void windows1252AndUtf8() {
        const WireText cp1252(WireText::CodePage::Windows1252);
        QCOMPARE(cp1252.toText(QByteArray("\x80 caf\xE9")), QStringLiteral("€ café"));
        QCOMPARE(cp1252.toWire(QStringLiteral("Łódź")), QByteArray("?\xF3"
                                                                   "d?"));
        const WireText utf8(WireText::CodePage::Utf8);
        QCOMPARE(utf8.toWire(QStringLiteral("Ł")), QByteArray("\xC5\x81"));
    }

    void everyByteRoundTrips() {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        for (auto page : {WireText::CodePage::Windows1250, WireText::CodePage::Windows1252}) {
            const WireText text(page);
            QCOMPARE(text.toWire(text.toText(all)), all);
        }
    }

    void namesAndDefaults() {
        QCOMPARE(WireText::fromName(QStringLiteral("Windows-1250")),
                 WireText::CodePage::Windows1250);
        QVERIFY(!WireText::fromName(QStringLiteral("koi8-r")).has_value());
        QCOMPARE(WireText::defaultFor(QStringLiteral("Polski")), WireText::CodePage::Windows1250);
        QCOMPARE(WireText::defaultFor(QStringLiteral("Romanian")), WireText::CodePage::Windows1250);
        QCOMPARE(WireText::defaultFor(QStringLiteral("English")), WireText::CodePage::Windows1252);
    }
};

QTEST_GUILESS_MAIN(WireTextTest)
#include "tst_wiretext.moc"
