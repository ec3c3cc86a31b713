/*
 * Checks the chat history pieces against real files in temporary folders. LogLineParser sorts
 * single log lines into chat, non-chat and damaged lines. LogImporter walks a logs folder into a
 * HistoryStore one file per step. HistoryStore is opened on an SQLite file, fed through a write
 * queue, searched with HistoryFilter and purged. HistoryExport renders stored lines as HTML or
 * plain text. Every store test opens its own store in its own temporary folder before appending,
 * so no test sees another's lines.
 */
#include "history/HistoryExport.h"
#include "history/HistoryStore.h"
#include "history/LogImporter.h"
#include "history/LogLineParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace mx {
namespace {

// Local-time day and clock turned into the epoch milliseconds the store keeps, so an expectation
// like at(day, 10) equals the stamp of a "10:00:00" log line read for that day without any
// hand-computed epochs.
qint64 at(const QDate& day, int hour, int minute = 0) {
    return QDateTime(day, QTime(hour, minute)).toMSecsSinceEpoch();
}

// The kind is left at StoredLine's default and privateLine overrides it. The fixed address gives
// every line built here the same sender.
StoredLine publicLine(qint64 atMs, const QString& nick, const QString& text) {
    StoredLine line;
    line.atMs = atMs;
    line.nick = nick;
    line.address = u"10.0.0.9"_s;
    line.text = text;
    return line;
}

// The partner is the other side of the conversation and the nick is whoever wrote the line, so a
// line the user wrote to Cy has partner Cy and nick "me".
StoredLine privateLine(qint64 atMs, const QString& partner, const QString& nick,
                       const QString& text) {
    StoredLine line = publicLine(atMs, nick, text);
    line.kind = StoredLine::Private;
    line.partner = partner;
    return line;
}

// Parent folders are made first so nested paths such as logs/privs/... can be written into a fresh
// temporary folder. A failing QVERIFY only returns from this helper, and the calling test carries
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the texts in their given order, so one comparison checks both which lines came back and
// their order.
QStringList texts(const QList<StoredLine>& lines) {
    QStringList result;
    for (const StoredLine& line : lines)
        result.append(line.text);
    return result;
}

} // namespace

// Each private slot is one QtTest case, and a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_HistoryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logLinesAreReadBack_data();
    void logLinesAreReadBack();
    void importSkipsDamagedLinesAndNeverTwice();
    void searchFilters_data();
    void searchFilters();
    void userTextNeverBecomesQuerySyntax();
    void batchesSurviveReopeningAndOldLinesGo();
    void damagedDatabaseIsSetAside();
    void newerDatabaseIsLeftAlone();
    void exportEscapesHtml();
};

// The nick, text and time columns matter only for rows whose kind is Chat, because the test slot
// stops after the kind check for every other row.
void tst_HistoryStore::logLinesAreReadBack_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("time");
    using K = LogLineParser::Kind;
    QTest::newRow("plain") << "23:59:58 [Ann]   hello there"_ba << int(K::Chat) << u"Ann"_s
                           << u"hello there"_s << QTime(23, 59, 58);
    // A 12-hour clock is accepted: 9:05:00 PM becomes 21:05. "/me" stays part of the text rather
    // than being treated as a command.
    QTest::newRow("am/pm") << "9:05:00 PM [Bob]   /me waves"_ba << int(K::Chat) << u"Bob"_s
                           << u"/me waves"_s << QTime(21, 5);
    QTest::newRow("utf-8") << "07:00:00 [Łucja]   zażółć"_ba << int(K::Chat) << u"Łucja"_s
                           << u"zażółć"_s << QTime(7, 0);
    // The nick ends at the first closing bracket, so a later "[b]" and the three spaces after it
    // stay inside the text.
    QTest::newRow("bracket in text")
        << "07:00:00 [x]   a [b]   c"_ba << int(K::Chat) << u"x"_s << u"a [b]   c"_s << QTime(7, 0);
    // Banner and session-start lines count as NotChat, not Damaged, so the importer neither stores
    // them nor counts them as skipped.
    QTest::newRow("banner") << QByteArray(55, '=') << int(K::NotChat) << QString() << QString()
                            << QTime();
    QTest::newRow("session") << "MurMurax session started 05.01.2026, 09:00"_ba << int(K::NotChat)
                             << QString() << QString() << QTime();
    QTest::newRow("empty") << QByteArray() << int(K::NotChat) << QString() << QString() << QTime();
    QTest::newRow("bad utf-8") << "07:00:00 [Ann]   \xff\xfe"_ba << int(K::Damaged) << QString()
                               << QString() << QTime();
    // A line without a bracketed nick is Damaged, not NotChat, which is why foreign text in a log
    // shows up in the skipped count.
    QTest::newRow("event line") << "07:00:00 Ann set the topic: x"_ba << int(K::Damaged)
                                << QString() << QString() << QTime();
    QTest::newRow("bad time") << "25:61:00 [Ann]   hi"_ba << int(K::Damaged) << QString()
                              << QString() << QTime();
    QTest::newRow("empty nick") << "07:00:00 []   hi"_ba << int(K::Damaged) << QString()
                                << QString() << QTime();
    // The explicit length of 20 keeps the NUL and the "b" after it inside the array.
    QTest::newRow("NUL") << QByteArray("07:00:00 [Ann]   a\0b", 20) << int(K::Damaged) << QString()
                         << QString() << QTime();
}

void tst_HistoryStore::logLinesAreReadBack() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    const QDate day(2026, 1, 5);
    // The day is passed in because a log line carries only a time of day, and atMs is that day
    // combined with the parsed time.
    const LogLineParser::Result result = LogLineParser::parse(bytes, day);
    QCOMPARE(int(result.kind), kind);
    if (result.kind != LogLineParser::Kind::Chat)
        return;
    QFETCH(QString, nick);
    QFETCH(QString, text);
    QFETCH(QTime, time);
    QCOMPARE(result.line.nick, nick);
    QCOMPARE(result.line.text, text);
    QCOMPARE(result.line.atMs, QDateTime(day, time).toMSecsSinceEpoch());
}

void tst_HistoryStore::importSkipsDamagedLinesAndNeverTwice() {
    QTemporaryDir dir;
    const QString logs = dir.filePath(u"logs"_s);
    // Of the six lines in this day log, two are chat lines, two are damaged (the invalid UTF-8
    // line and the foreign text), and the banner and session lines are neither.
    writeFile(logs + u"/2026-01-04.log"_s, QByteArray(55, '=') +
                                               "\r\nMurMurax session started 04.01.2026, 09:00\r\n"
                                               "09:00:01 [Ann]   good morning\r\n"
                                               "09:00:02 [Bob]   \xff broken\r\n"
                                               "some foreign text\r\n"
                                               "09:00:03 [Bob]   morning Ann\r\n");
    // The partner comes from the file name under privs, so both lines are stored as private lines
    // with Ann, including the one whose nick is "me".
    writeFile(logs + u"/privs/Ann 2026-01-04.log"_s,
              "10:00:00 [me]   secret plan\r\n10:00:05 [Ann]   agreed\r\n");
    // Neither file name has the day form, so neither is listed, and Eve's lines must not appear in
    // any count below.
    writeFile(logs + u"/notes.log"_s, "09:00:01 [Eve]   not a day log\r\n");
    writeFile(logs + u"/privs/noday.log"_s, "09:00:01 [Eve]   not a private log\r\n");

    HistoryStore store;
    QCOMPARE(store.open(dir.filePath(u"history.sqlite"_s)), HistoryStore::OpenResult::Ready);
    {
        LogImporter importer(store, logs);
        QVERIFY(importer.prepare());
        // A line written after the listing is the live history's, not the import's.
        QFile grow(logs + u"/2026-01-04.log"_s);
        QVERIFY(grow.open(QIODevice::Append));
        grow.write("09:30:00 [Ann]   written while importing\r\n");
        grow.close();
        int steps = 0;
        while (importer.step())
            ++steps;
        // One step for each listed file: the day log and Ann's private log. Worked through: 2 + 2
        // chat lines imported and 2 skipped.
        QCOMPARE(steps, 2);
        QCOMPARE(importer.importedLines(), 4);
        QCOMPARE(importer.skippedLines(), 2);
        // The appended line is neither imported nor skipped, yet progress still reaches its total,
        // so both figures cover only what was there when the folder was listed.
        QCOMPARE(importer.doneBytes(), importer.totalBytes());
        QVERIFY(importer.finished());
    }
    // The importer's scope ends first, and the store on its own then holds exactly the four
    // imported lines.
    QCOMPARE(store.lineCount(), 4);
    HistoryFilter ann;
    ann.scope = HistoryFilter::Scope::Partner;
    ann.partner = u"Ann"_s;
    const QList<StoredLine> privateLines = store.range(ann);
    QCOMPARE(texts(privateLines), (QStringList{u"secret plan"_s, u"agreed"_s}));
    QCOMPARE(privateLines[0].nick, u"me"_s);
    QCOMPARE(privateLines[0].atMs, at(QDate(2026, 1, 4), 10));

    // A second start imports nothing again.
    LogImporter again(store, logs);
    // A new importer over the same folder finds nothing to do, so the record of the finished
    // import is kept in the store, not in the importer.
    QVERIFY(!again.prepare());
    QCOMPARE(store.lineCount(), 4);
}

// fromDay and toDay are 1-based day numbers counted from day1, and 0 leaves that bound unset.
// Expected texts are listed newest first.
void tst_HistoryStore::searchFilters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<int>("fromDay");
    QTest::addColumn<int>("toDay");
    QTest::addColumn<QStringList>("expected");
    using S = HistoryFilter::Scope;
    // Newest first.
    QTest::newRow("word everywhere")
        << u"budget"_s << int(S::All) << QString() << 0 << 0
        << QStringList{u"budget with Cy"_s, u"Budget again"_s, u"the budget is late"_s};
    // PublicRoom drops the private "budget with Cy". Matching ignores case, since "Budget again"
    // is found by "budget".
    QTest::newRow("public room") << u"budget"_s << int(S::PublicRoom) << QString() << 0 << 0
                                 << QStringList{u"Budget again"_s, u"the budget is late"_s};
    QTest::newRow("one partner") << u"budget"_s << int(S::Partner) << u"Cy"_s << 0 << 0
                                 << QStringList{u"budget with Cy"_s};
    // The window runs from midnight of day 2 to midnight of day 3, which holds only day 2's 09:00
    // line.
    QTest::newRow("date range") << u"budget"_s << int(S::All) << QString() << 2 << 3
                                << QStringList{u"Budget again"_s};
    // The last typed word matches as a prefix, so "bud" finds every budget line.
    QTest::newRow("prefix while typing")
        << u"bud"_s << int(S::All) << QString() << 0 << 0
        << QStringList{u"budget with Cy"_s, u"Budget again"_s, u"the budget is late"_s};
    // Every word has to occur in the line, so "budget late" keeps only the one line that has both.
    QTest::newRow("every word") << u"budget late"_s << int(S::All) << QString() << 0 << 0
                                << QStringList{u"the budget is late"_s};
    // Accents are folded on both sides, so "creme" finds "crème".
    QTest::newRow("without accents")
        << u"creme"_s << int(S::All) << QString() << 0 << 0 << QStringList{u"café crème"_s};
    // With no words the search returns the newest lines in scope, here both of Cy's lines. Dee's
    // line, stored at the same moment, is excluded by the partner.
    QTest::newRow("no words: newest of the partner")
        << QString() << int(S::Partner) << u"Cy"_s << 0 << 0
        << QStringList{u"budget with Cy"_s, u"hello Cy"_s};
    QTest::newRow("nothing") << u"zebra"_s << int(S::All) << QString() << 0 << 0 << QStringList();
}

void tst_HistoryStore::searchFilters() {
    QTemporaryDir dir;
    HistoryStore store;
    QCOMPARE(store.open(dir.filePath(u"history.sqlite"_s)), HistoryStore::OpenResult::Ready);
    const QDate day1(2026, 1, 1);
    store.append(publicLine(at(day1, 9), u"Ann"_s, u"the budget is late"_s));
    store.append(privateLine(at(day1, 10), u"Cy"_s, u"me"_s, u"hello Cy"_s));
    store.append(publicLine(at(day1.addDays(1), 9), u"Bob"_s, u"Budget again"_s));
    store.append(publicLine(at(day1.addDays(2), 9), u"Bob"_s, u"café crème"_s));
    // Cy's and Dee's lines share one timestamp, so the partner filter alone has to keep Dee's line
    // out of the Cy rows.
    store.append(privateLine(at(day1.addDays(3), 9), u"Cy"_s, u"Cy"_s, u"budget with Cy"_s));
    store.append(privateLine(at(day1.addDays(3), 9), u"Dee"_s, u"Dee"_s, u"no match here"_s));

    QFETCH(QString, text);
    QFETCH(int, scope);
    QFETCH(QString, partner);
    QFETCH(int, fromDay);
    QFETCH(int, toDay);
    HistoryFilter filter;
    filter.text = text;
    filter.scope = HistoryFilter::Scope(scope);
    filter.partner = partner;
    // Day numbers become local midnight of that day.
    if (fromDay)
        filter.fromMs = at(day1.addDays(fromDay - 1), 0);
    if (toDay)
        filter.toMs = at(day1.addDays(toDay - 1), 0);
    QTEST(texts(store.search(filter)), "expected");
}

void tst_HistoryStore::userTextNeverBecomesQuerySyntax() {
    QTemporaryDir dir;
    HistoryStore store;
    QCOMPARE(store.open(dir.filePath(u"history.sqlite"_s)), HistoryStore::OpenResult::Ready);
    // The stored text itself holds quotes, operator words and parentheses, so it is both the
    // target of the search and a trap for the query.
    store.append(publicLine(1000, u"Ann"_s, u"say \"NEAR OR\" (now)"_s));
    store.append(publicLine(2000, u"Ann"_s, u"other"_s));
    for (const QString& typed :
         {u"\"near"_s, u"NEAR(or"_s, u"or*"_s, u"near:now"_s, u"- now ^"_s, u"\"\"\""_s, u"*"_s}) {
        HistoryFilter filter;
        filter.text = typed;
        const QList<StoredLine> found = store.search(filter);
        // Typed input that yields no words must act like an empty search, which returns the newest
        // lines.
        const bool hasWords = !HistoryQuery::words(typed).isEmpty();
        // Words find the line; punctuation alone finds the newest lines as an empty search does.
        QVERIFY2(!found.isEmpty(), qPrintable(typed));
        if (hasWords)
            QCOMPARE(found.first().text, u"say \"NEAR OR\" (now)"_s);
    }
    // Quotes and spaces split the words, and each word is quoted on its own. With the second
    // argument true, the last word gets a star for prefix matching: a"b c gives "a" "b" "c"*.
    QCOMPARE(HistoryQuery::matchExpression(u"a\"b c"_s, true), u"\"a\" \"b\" \"c\"*"_s);
    // A trailing space marks the last word as finished, so it gets no star.
    QCOMPARE(HistoryQuery::matchExpression(u"end "_s, true), u"\"end\""_s);
}

void tst_HistoryStore::batchesSurviveReopeningAndOldLinesGo() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.sqlite"_s);
    {
        HistoryStore store;
        QCOMPARE(store.open(path), HistoryStore::OpenResult::Ready);
        for (int i = 0; i < 10; ++i)
            store.append(publicLine(at(QDate(2026, 1, 1 + i), 12), u"Ann"_s, u"line %1"_s.arg(i)));
        QCOMPARE(store.queued(), 10);
        QVERIFY(store.flush());
        QCOMPARE(store.queued(), 0);
        // This line is only queued when the store goes out of scope, and the count of 11 after
        // reopening shows the queue was written on close.
        store.append(publicLine(at(QDate(2026, 2, 1), 12), u"Ann"_s, u"closing"_s));
    }
    HistoryStore store;
    QCOMPARE(store.open(path), HistoryStore::OpenResult::Ready);
    QCOMPARE(store.lineCount(), 11);
    // The day of a hit, in order.
    HistoryFilter filter;
    filter.text = u"line 3"_s;
    const QList<StoredLine> hit = store.search(filter);
    QCOMPARE(hit.size(), 1);
    QCOMPARE(texts(store.dayAround(hit.first().id)), QStringList{u"line 3"_s});
    // Deleting old lines takes their words out of the index too.
    QCOMPARE(store.purgeOlderThan(at(QDate(2026, 1, 6), 0), 3), 3);
    QCOMPARE(store.purgeOlderThan(at(QDate(2026, 1, 6), 0), 100), 2);
    QCOMPARE(store.lineCount(), 6);
    filter.text = u"line"_s;
    QCOMPARE(store.search(filter).size(), 5);
    filter.text = u"3"_s;
    QVERIFY(store.search(filter).isEmpty());
}

void tst_HistoryStore::damagedDatabaseIsSetAside() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.sqlite"_s);
    {
        HistoryStore store;
        QCOMPARE(store.open(path), HistoryStore::OpenResult::Ready);
        // 2000 lines make the file well over 16 KiB, so there are middle pages to damage.
        for (int i = 0; i < 2000; ++i)
            store.append(publicLine(i, u"Ann"_s, u"line number %1 of many"_s.arg(i)));
        QVERIFY(store.flush());
        // The checkpoint moves the write-ahead log into the main file, so the overwrite below hits
        // the stored rows and not a stale copy.
        store.database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Garbage over the middle of the file: the pages of the table and its index.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    QVERIFY(size > 16384);
    // The first and last 4096 bytes are kept and everything between is overwritten: size − 8192
    // bytes starting at offset 4096 ends exactly 4096 bytes before the end.
    file.seek(4096);
    file.write(QByteArray(int(size - 8192), 'x'));
    file.close();

    HistoryStore store;
    // The damaged file is renamed aside and a fresh empty database takes its place, so the store
    // can be used at once.
    QCOMPARE(store.open(path), HistoryStore::OpenResult::SetAside);
    QVERIFY(!store.error().isEmpty());
    QVERIFY(QFile::exists(store.setAsidePath()));
    QVERIFY(store.setAsidePath().startsWith(path + u".damaged-"_s));
    QCOMPARE(store.lineCount(), 0);
    store.append(publicLine(1, u"Ann"_s, u"a new start"_s));
    HistoryFilter filter;
    filter.text = u"start"_s;
    QCOMPARE(store.search(filter).size(), 1);

    // Not a database at all.
    const QString notDb = dir.filePath(u"other.sqlite"_s);
    // 8192 bytes with no database header are set aside the same way, and the store still ends up
    // open.
    writeFile(notDb, QByteArray(8192, 'z'));
    HistoryStore other;
    QCOMPARE(other.open(notDb), HistoryStore::OpenResult::SetAside);
    QVERIFY(other.isOpen());
}

void tst_HistoryStore::newerDatabaseIsLeftAlone() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.sqlite"_s);
    {
        HistoryStore store;
        QCOMPARE(store.open(path), HistoryStore::OpenResult::Ready);
        // A schema version above the one the program knows must make open refuse the file.
        QVERIFY(store.database().exec("PRAGMA user_version=999"));
    }
    HistoryStore store;
    QCOMPARE(store.open(path), HistoryStore::OpenResult::NewerThanProgram);
    QVERIFY(!store.isOpen());
    QVERIFY(QFile::exists(path));
    // The newer file is not treated as damaged, so it is neither renamed nor copied aside.
    QCOMPARE(QDir(dir.path()).entryList({u"*.damaged-*"_s}, QDir::Files).size(), 0);
}

void tst_HistoryStore::exportEscapesHtml() {
    const QList<StoredLine> lines{
        publicLine(at(QDate(2026, 1, 5), 9), u"<b>Ann</b>"_s, u"<script>x</script> & more"_s)};
    const QString html = HistoryExport::html(lines, u"Room <1>"_s);
    // Escaping covers the nick, the text and the title: no raw tag survives.
    QVERIFY(!html.contains(u"<script>"_s));
    QVERIFY(html.contains(u"&lt;script&gt;x&lt;/script&gt; &amp; more"_s));
    QVERIFY(html.contains(u"Room &lt;1&gt;"_s));
    // Plain text is not escaped, and each line reads as date, time, bracketed nick, three spaces
    // and text.
    QCOMPARE(HistoryExport::plainText(lines),
             u"2026-01-05 09:00:00 [<b>Ann</b>]   <script>x</script> & more\n"_s);
    // The extension check ignores case, and any extension other than HTML gives plain text.
    QCOMPARE(HistoryExport::formatForPath(u"/tmp/a.HTML"_s), HistoryExport::Format::Html);
    QCOMPARE(HistoryExport::formatForPath(u"/tmp/a.txt"_s), HistoryExport::Format::PlainText);
}

} // namespace mx

// Runs without a GUI application. The moc include is needed because a Q_OBJECT class is declared
// in this file.
QTEST_GUILESS_MAIN(mx::tst_HistoryStore)
#include "tst_historystore.moc"
