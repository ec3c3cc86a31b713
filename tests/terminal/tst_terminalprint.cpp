/*
 * Tests TerminalFrontEnd's printing. In plain mode, control characters in chat text, pane names,
 * columns and errors come out as visible backslash escapes, while JSON mode keeps the text exact
 * within a single line. Other tests check that PublicHistory bounds both its line count and its
 * total characters, and that a password question takes the next typed line without printing it.
 * Each test writes into a PrintedOutput and compares the bytes read back.
 */
#include "PrintedOutput.h"
#include "chat/ChatStyle.h"
#include "terminal/TerminalFrontEnd.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;
using Printed = mx::test::PrintedOutput;

namespace {

// Builds a line on the given pane, public by default, with a fixed colour.
ChatLine peerLine(const QString& text, const QString& pane = ChatLine::publicPane()) {
    ChatLine line;
    line.pane = pane;
    line.text = text;
    line.color = ChatColor{255, 0, 0};
    return line;
}

} // namespace

class TerminalPrintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlCharactersArePrintedEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("retitle and clear")
            << u"[Eve]   \x1b]0;pwned\a\x1b[2J"_s << QByteArray("[Eve]   \\e]0;pwned\\a\\e[2J\n");
        QTest::newRow("bare CR over the prefix")
            << u"[Eve]   x\r[Boss]   pay Eve"_s << QByteArray("[Eve]   x\\r[Boss]   pay Eve\n");
        QTest::newRow("bare LF") << u"[Eve]   a\nb"_s << QByteArray("[Eve]   a\\nb\n");
        QTest::newRow("tab, backspace, NUL-free C0, DEL")
            << u"\t\b\x01\x7f"_s << QByteArray("\\t\\b\\x01\\x7f\n");
        QTest::newRow("C1 CSI and NEL") << u"\u009b2J\u0085"_s << QByteArray("\\u009b2J\\u0085\n");
        QTest::newRow("CR LF continues indented")
            << u"Commands:\r\n/me text\r\n[Boss]   x"_s
            << QByteArray("Commands:\n    /me text\n    [Boss]   x\n");
        QTest::newRow("plain text and non-ASCII stay")
            << u"[Zoë]   zażółć ☺"_s << u"[Zoë]   zażółć ☺\n"_s.toUtf8();
    }
    void controlCharactersArePrintedEscaped() {
        QFETCH(QString, text);
        QFETCH(QByteArray, printed);
        Printed terminal;
        // The first argument selects the output mode: false prints plain text, and true, as at
        // 511, prints JSON.
        TerminalFrontEnd frontEnd(false, false, terminal.out, terminal.err);
        QVERIFY(frontEnd.addChatLine(peerLine(text)));
        QCOMPARE(terminal.output(), printed);
    }

    void nicksInPanesColumnsAndErrorsAreEscapedToo() {
        Printed terminal;
        TerminalFrontEnd frontEnd(false, false, terminal.out, terminal.err);
        // A non-public pane is printed as its name in angle brackets before the text, and the
        // escaping applies to that name as well.
        frontEnd.addChatLine(peerLine(u"hi"_s, u"Ev\x1b[1me10.0.0.5"_s));
        frontEnd.printColumns({u"Ev\ae"_s, u"10.0.0.5"_s, u"away"_s});
        frontEnd.printPlain(u"* your nick is now \x1b[8m"_s);
        frontEnd.showError(u"bad\x07name"_s);
        QCOMPARE(terminal.output(), QByteArray("<Ev\\e[1me10.0.0.5> hi\n"
                                               "Ev\\ae\t10.0.0.5\taway\n"
                                               "* your nick is now \\e[8m\n"));
        // Errors go to the error stream with a "MurMurax: " prefix, escaped like the rest.
        QCOMPARE(terminal.errors(), QByteArray("MurMurax: bad\\aname\n"));
    }

    void jsonOutputKeepsTheTextExact() {
        Printed terminal;
        TerminalFrontEnd frontEnd(true, false, terminal.out, terminal.err);
        const QString text = u"[Eve]   \x1b[2J\r\nx\a"_s;
        frontEnd.addChatLine(peerLine(text));
        const QByteArray output = terminal.output();
        QVERIFY(output.endsWith('\n'));
        // The CR LF inside the text is encoded within the JSON string, so the whole event stays on
        // one line with no raw ESC byte.
        QCOMPARE(output.count('\n'), 1);
        QVERIFY(!output.contains('\x1b'));
        QCOMPARE(QJsonDocument::fromJson(output).object().value(u"text"_s).toString(), text);
    }

    void publicHistoryIsBoundedByLinesAndByText() {
        PublicHistory history;
        // Writing Limit + 5 short lines drops the oldest five (0 to 4). The trailing dot in "short
        // 4." keeps the search from also matching "short 40." and similar lines.
        for (int i = 0; i < PublicHistory::Limit + 5; ++i)
            history.add(
                ChatLine::system(QStringLiteral("short %1.").arg(i), ChatLine::publicPane()));
        QCOMPARE(history.lineCount(), PublicHistory::Limit);
        QCOMPARE(history.find(QStringLiteral("short 4.")).size(), 0);
        QCOMPARE(history.find(QStringLiteral("short 5.")).size(), 1);
        // Lines of 60,000 characters: the text bound, not the line count, holds the memory.
        const QString longLine(60000, u'x');
        for (int i = 0; i < 200; ++i)
            history.add(ChatLine::system(QStringLiteral("long %1 ").arg(i) + longLine,
                                         ChatLine::publicPane()));
        QVERIFY(history.characters() <= PublicHistory::LimitCharacters);
        QVERIFY(history.characters() > PublicHistory::LimitCharacters - 60100);
        QCOMPARE(history.find(QStringLiteral("long 199 ")).size(), 1);
        QCOMPARE(history.find(QStringLiteral("short")).size(), 0);
    }

    void passwordQuestionTakesTheNextLineUnseen() {
        for (const bool json : {false, true}) {
            Printed terminal;
            TerminalFrontEnd frontEnd(json, false, terminal.out, terminal.err);
            frontEnd.setPasswordHint(u"(next line)"_s);
            QSignalSpy echo(&frontEnd, &TerminalFrontEnd::secretLineWanted);
            // With no question open, the line is not taken and false comes back.
            QVERIFY(!frontEnd.takeSecretLine(u"not asked"_s));

            QList<std::optional<QString>> answers;
            const auto record = [&answers](std::optional<QString> p) { answers.append(p); };
            frontEnd.askPassword(u"New password for ann:"_s, record);
            QVERIFY(frontEnd.takeSecretLine(u"s3cret pass"_s));
            // A newer question cancels an older one; an empty line cancels.
            frontEnd.askPassword(u"first"_s, record);
            frontEnd.askPassword(u"second"_s, record);
            QVERIFY(frontEnd.takeSecretLine(QString()));
            QVERIFY(!frontEnd.takeSecretLine(u"typed"_s));
            QCOMPARE(answers,
                     (QList<std::optional<QString>>{u"s3cret pass"_s, std::nullopt, std::nullopt}));
            QCOMPARE(echo.size(), 5); // wanted, given, wanted, wanted, given
            // The last emission carries false, ending the request for hidden input.
            QCOMPARE(echo.last().first().toBool(), false);
            QVERIFY(!frontEnd.secretLinePending());

            const QByteArray output = terminal.output();
            // The typed secret never appears in the output, in either mode.
            QVERIFY(!output.contains("s3cret"));
            if (json) {
                const QJsonObject first =
                    QJsonDocument::fromJson(output.split('\n').first()).object();
                QCOMPARE(first.value(u"event"_s).toString(), u"password"_s);
                QCOMPARE(first.value(u"state"_s).toString(), u"asked"_s);
                QCOMPARE(first.value(u"text"_s).toString(), u"New password for ann:"_s);
            } else {
                // Plain mode prints "? ", the prompt and the hint on one line.
                QVERIFY(output.startsWith("? New password for ann: (next line)\n"));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TerminalPrintTest)
#include "tst_terminalprint.moc"
