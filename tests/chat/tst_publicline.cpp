/*
 * Tests how a public chat message is split into a leading command word and the rest, and the two
 * lines built from it: the line shown in the pane, with its style, prefix length and prefix style,
 * and the line written to the log. Each test has a _data method that fills a table with one row
 * per case, and its twin fetches the columns of each row and compares them. The nick "Ann" and the
 * fixed instant kNow keep every expected string literal.
 */
#include "chat/PublicLine.h"

#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

// QTest columns and QFETCH need ChatStyle to be a registered metatype.
Q_DECLARE_METATYPE(mx::ChatStyle)

namespace {
// Fixed instant: the "(hh:mm) " pattern gives "(14:05) " and the log line starts with "14:05:09".
const QDateTime kNow(QDate(2026, 3, 7), QTime(14, 5, 9));
const ChatStyle kPlain{};
// The rows pair /i with the second flag and /u with the third, so only the first flag is set here.
const ChatStyle kBold{true, false, false};
} // namespace

class PublicLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsCommandWord_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"hello all"_s << QString() << u"hello all"_s;
        QTest::newRow("command lower-cased") << u"/Me waves"_s << u"/me"_s << u"waves"_s;
        QTest::newRow("word alone") << u"/me"_s << u"/me"_s << QString();
        // Only the first space separates the word, so the second space stays at the front of the
        // text.
        QTest::newRow("only the first space splits") << u"/b  two"_s << u"/b"_s << u" two"_s;
        // A word is recognised only when the message starts with the slash, so the whole message
        // stays text.
        QTest::newRow("leading space is no command") << u" /me x"_s << QString() << u" /me x"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void splitsCommandWord() {
        QFETCH(QString, message);
        QFETCH(QString, word);
        QFETCH(QString, text);
        // The braced initialiser is in parentheses so its comma does not split the macro
        // arguments.
        QCOMPARE(SplitCommand(message), (SplitMessage{word, text}));
    }

    void buildsPaneAndLogLines_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("showTime");
        QTest::addColumn<QString>("line");
        QTest::addColumn<ChatStyle>("style");
        QTest::addColumn<int>("prefixLength");
        QTest::addColumn<ChatStyle>("prefixStyle");
        QTest::addColumn<QString>("logLine");

        // "[Ann]   " is 5 characters plus 3 spaces, so the prefix length is 8; with the time,
        // "(14:05) " adds 8 more, giving 16.
        QTest::newRow("plain") << u"hello /u all"_s << false << u"[Ann]   hello /u all"_s << kPlain
                               << 8 << kPlain << u"14:05:09 [Ann]   hello /u all"_s;
        QTest::newRow("plain with time") << u"hi"_s << true << u"(14:05) [Ann]   hi"_s << kPlain
                                         << 16 << kPlain << u"14:05:09 [Ann]   hi"_s;
        // /me drops the brackets and the word from the pane line, so the prefix "Ann " is 4
        // characters (12 with the time), and the whole line is bold. The log keeps the word.
        QTest::newRow("/me") << u"/me waves"_s << false << u"Ann waves"_s << kBold << 4 << kBold
                             << u"14:05:09 [Ann]   /me waves"_s;
        QTest::newRow("/ME with time") << u"/ME waves"_s << true << u"(14:05) Ann waves"_s << kBold
                                       << 12 << kBold << u"14:05:09 [Ann]   /me waves"_s;
        QTest::newRow("/b") << u"/b loud"_s << false << u"[Ann]   loud"_s << kBold << 8 << kBold
                            << u"14:05:09 [Ann]   /b loud"_s;
        // Underline and italic apply to the text only, so the prefix stays plain. Bold (the /b,
        // /bu and /bi rows) also makes the prefix bold.
        QTest::newRow("/u with time")
            << u"/u under"_s << true << u"(14:05) [Ann]   under"_s << ChatStyle{false, false, true}
            << 16 << kPlain << u"14:05:09 [Ann]   /u under"_s;
        QTest::newRow("/i") << u"/i slanted"_s << false << u"[Ann]   slanted"_s
                            << ChatStyle{false, true, false} << 8 << kPlain
                            << u"14:05:09 [Ann]   /i slanted"_s;
        QTest::newRow("/BU with time")
            << u"/BU both"_s << true << u"(14:05) [Ann]   both"_s << ChatStyle{true, false, true}
            << 16 << kBold << u"14:05:09 [Ann]   /bu both"_s;
        QTest::newRow("/bi") << u"/bi both"_s << false << u"[Ann]   both"_s
                             << ChatStyle{true, true, false} << 8 << kBold
                             << u"14:05:09 [Ann]   /bi both"_s;
        // An unknown word stays in the pane text, lower-cased as in the log.
        QTest::newRow("unknown word shown lower-cased")
            << u"/XYZ some text"_s << false << u"[Ann]   /xyz some text"_s << kPlain << 8 << kPlain
            << u"14:05:09 [Ann]   /xyz some text"_s;
        // The whole word must match, so "/butter" is not read as "/bu".
        QTest::newRow("word that only starts like a style")
            << u"/butter x"_s << false << u"[Ann]   /butter x"_s << kPlain << 8 << kPlain
            << u"14:05:09 [Ann]   /butter x"_s;
        // With nothing after the word, the pane line ends at the prefix, while the log line still
        // has a space after "/u".
        QTest::newRow("style word alone")
            << u"/u"_s << false << u"[Ann]   "_s << ChatStyle{false, false, true} << 8 << kPlain
            << u"14:05:09 [Ann]   /u "_s;
    }
    void buildsPaneAndLogLines() {
        QFETCH(QString, message);
        QFETCH(bool, showTime);
        QFETCH(QString, line);
        QFETCH(ChatStyle, style);
        QFETCH(int, prefixLength);
        QFETCH(ChatStyle, prefixStyle);
        QFETCH(QString, logLine);

        // Any colour will do; the test only checks that it reaches the line unchanged.
        const ChatColor color{10, 20, 30};
        // The fields are whether to show the time, its pattern and the instant.
        const PublicLine::TimeStamp stamp{showTime, QStringLiteral("(hh:mm) "), kNow};
        const ChatLine built =
            PublicLine::chatLine(ChatLine::publicPane(), u"Ann"_s, message, color, stamp);
        QCOMPARE(built.text, line);
        QVERIFY(built.style == style);
        QCOMPARE(built.prefixLength, prefixLength);
        QVERIFY(built.prefixStyle == prefixStyle);
        // The prefix counts as restyled exactly when its style differs from the text style, as in
        // the "/u with time" row.
        QCOMPARE(built.hasRestyledPrefix(), !(style == prefixStyle));
        QVERIFY(built.color == color);
        QCOMPARE(built.pane, ChatLine::publicPane());
        // The log line ignores showTime: every row expects it to start with the "14:05:09" time.
        QCOMPARE(PublicLine::logLine(u"Ann"_s, message, kNow), logLine);
    }
};

QTEST_GUILESS_MAIN(PublicLineTest)
#include "tst_publicline.moc"
