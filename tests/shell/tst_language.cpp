/*
 * Tests the language table that maps text numbers to translated strings. It covers the line
 * grammar of .lng files with shared, male and female forms, filling placeholders for zero to four
 * parameters, decoding UTF-8 or a Windows code page, and choosing a file with a fallback to
 * English. The last test checks each shipped language file: it must be UTF-8 with CR LF line ends,
 * set each entry once, have every number the program needs for both genders, and use no
 * placeholder beyond what its callers fill. Callers are found by scanning the source tree for
 * calls with literal numbers and are merged with hand-kept lists of numbers and parameter counts.
 */
#include "TestSupport.h"
#include "shell/LanguageTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// Code pages handed to the loader for bytes that are not UTF-8; decodesUtf8OrTheWindowsCodePage
// shows that valid UTF-8 is read as UTF-8 whatever page is passed.
const QString Cp1252 = QStringLiteral("windows-1252");
const QString Cp1250 = QStringLiteral("windows-1250");

// The row text is encoded as UTF-8 before loading, so the grammar tests see exactly the characters
// written in their data rows.
LanguageTable tableFrom(const QString& content) {
    LanguageTable table;
    table.loadFromBytes(content.toUtf8(), Cp1252);
    return table;
}

// On failure QVERIFY2 returns only from this helper, not from the calling test; the file is closed
// when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Expands inclusive ranges, e.g. "56-58" gives 56, 57 and 58. A single number such as "7" splits
// into one part whose first and last are both 7, so it adds just 7.
QSet<int> numbersFrom(const QStringList& ranges) {
    QSet<int> numbers;
    for (const QString& range : ranges) {
        const QStringList ends = range.split(u'-');
        for (int n = ends.first().toInt(); n <= ends.last().toInt(); ++n)
            numbers.insert(n);
    }
    return numbers;
}

// Every number the program takes from the table, row by row as its uses are listed, plus the
// network error texts 160-209, which the session looks up by a computed number.
QSet<int> numbersTheProgramUses() {
    // The set merges repeated numbers, so the same number may appear in several rows without
    // effect.
    return numbersFrom({
        u"0"_s,       u"1"_s,       u"5"_s,       u"2"_s,       u"6"_s,       u"3"_s,
        u"69"_s,      u"4"_s,       u"7"_s,       u"8"_s,       u"9"_s,       u"10"_s,
        u"50"_s,      u"53"_s,      u"56-58"_s,   u"87"_s,      u"90"_s,      u"98"_s,
        u"100-104"_s, u"106"_s,     u"109"_s,     u"145"_s,     u"148"_s,     u"149"_s,
        u"199"_s,     u"210-214"_s, u"48"_s,      u"49"_s,      u"11-16"_s,   u"18-23"_s,
        u"70"_s,      u"24"_s,      u"25"_s,      u"17"_s,      u"26"_s,      u"28-32"_s,
        u"35"_s,      u"36"_s,      u"38-42"_s,   u"44"_s,      u"46"_s,      u"47"_s,
        u"62-65"_s,   u"71-73"_s,   u"75-78"_s,   u"84-86"_s,   u"91-95"_s,   u"115-117"_s,
        u"126-137"_s, u"143"_s,     u"150-152"_s, u"158"_s,     u"215"_s,     u"216"_s,
        u"19"_s,      u"33"_s,      u"88"_s,      u"27"_s,      u"89"_s,      u"217-223"_s,
        u"34"_s,      u"43"_s,      u"45"_s,      u"51"_s,      u"52"_s,      u"97"_s,
        u"99"_s,      u"110-112"_s, u"54"_s,      u"55"_s,      u"66"_s,      u"105"_s,
        u"107"_s,     u"108"_s,     u"59-61"_s,   u"67"_s,      u"96"_s,      u"140"_s,
        u"141"_s,     u"154"_s,     u"68"_s,      u"74"_s,      u"79-81"_s,   u"82"_s,
        u"83"_s,      u"138"_s,     u"139"_s,     u"159"_s,     u"113"_s,     u"114"_s,
        u"144"_s,     u"146"_s,     u"147"_s,     u"155-157"_s, u"224"_s,     u"153"_s,
        u"160-209"_s, u"400-406"_s, u"410-421"_s, u"425-430"_s, u"350-355"_s, u"357-359"_s,
        u"620-623"_s, u"555-556"_s, u"870-899"_s, u"900-901"_s,
    });
}

// Highest placeholder each caller fills; texts not listed take no parameter.
QMap<int, int> parametersFilled() {
    // Each value is the highest %n a caller fills for that text number. Lookups below use value(n,
    // 0), so a number missing here may use no placeholder at all. QMap::insert replaces an
    // existing key, so a later insert of the same number wins.
    QMap<int, int> filled{{0, 4},   {1, 2},   {2, 2},   {3, 2},   {4, 2},   {5, 4},   {6, 2},
                          {7, 2},   {8, 3},   {9, 2},   {10, 2},  {45, 1},  {48, 2},  {49, 1},
                          {50, 2},  {52, 1},  {53, 1},  {56, 1},  {57, 1},  {58, 1},  {68, 1},
                          {69, 2},  {74, 1},  {82, 1},  {83, 1},  {87, 1},  {88, 1},  {90, 1},
                          {97, 1},  {98, 1},  {99, 1},  {109, 2}, {110, 1}, {138, 2}, {139, 2},
                          {144, 2}, {145, 1}, {148, 1}, {149, 1}, {156, 2}, {157, 1}, {159, 1}};
    // Of 100 through 106, texts 103, 104 and 105 take no parameter and the rest take one; e.g. 102
    // maps to 1 and 104 to 0.
    for (int n = 100; n <= 106; ++n)
        filled.insert(n, n == 103 || n == 104 || n == 105 ? 0 : 1);
    // The options dialog and the typed settings.
    const std::pair<int, int> options[] = {{502, 1}, {503, 3}, {504, 2}, {505, 1}, {506, 2},
                                           {507, 1}, {508, 1}, {509, 1}, {512, 1}};
    for (const auto& [n, count] : options)
        filled.insert(n, count);
    // Folder transfer: skipped and refused entries.
    for (const auto& [n, count] :
         {std::pair{400, 1}, {401, 2}, {402, 3}, {403, 2}, {404, 2}, {405, 1}, {406, 2}})
        filled.insert(n, count);
    // The folder that already holds files.
    filled.insert(440, 1);
    // The refused link; the terminal's find count and its text.
    filled.insert(460, 1);
    // Text 461 may use %1 and %2.
    filled.insert(461, 2);
    // File transfer.
    for (int n : {350, 351, 352, 353, 354, 357, 358, 359})
        filled.insert(n, 1);
    filled.insert(355, 2);
    // Server mode.
    for (const auto& [n, k] :
         {std::pair{550, 2}, {551, 2}, {552, 2}, {555, 2}, {557, 1}, {558, 1}, {600, 2}})
        filled.insert(n, k);
    // Transfers that end by themselves, a full disk, free space, stranger connections.
    for (const auto& [n, count] :
         {std::pair{630, 1}, {631, 1}, {632, 2}, {634, 4}, {635, 2}, {637, 2}})
        filled.insert(n, count);
    // The relay's certificate and users reached through it.
    for (const auto& [n, k] : {std::pair{940, 2}, {941, 3}, {942, 2}, {943, 1}, {949, 1}})
        filled.insert(n, k);
    // Terminal program and server mode (870-886); plural texts get the count and one more.
    for (const auto& [n, k] : {std::pair{872, 2},
                               {875, 1},
                               {876, 1},
                               {878, 1},
                               {879, 1},
                               {881, 1},
                               {882, 4},
                               {883, 1},
                               {884, 1},
                               {885, 1},
                               {886, 1},
                               {900, 2},
                               {901, 1}})
        filled.insert(n, k);
    // Every number from 888 to 899 inclusive may use %1 and %2.
    for (int n = 888; n <= 899; ++n)
        filled.insert(n, 2);
    // The desktop program: units, transfer windows, server and kick lines.
    for (const auto& [n, k] :
         {std::pair{711, 1}, {712, 1}, {713, 1}, {714, 1}, {715, 1}, {717, 1}, {718, 1}, {719, 1},
          {720, 1},          {721, 2}, {722, 3}, {723, 2}, {724, 2}, {725, 1}, {726, 3}, {727, 2},
          {728, 3},          {729, 2}, {731, 2}, {737, 1}, {740, 2}, {742, 1}})
        filled.insert(n, k);
    // The relay session: login time limit, lines sent again after a reconnect.
    for (const int n : {670, 671, 672})
        filled.insert(n, 1);
    // Desktop notifications.
    filled.insert(620, 1);
    filled.insert(621, 1);
    // Status: nick code page, terminal notices, user information.
    for (const auto& [n, count] : {std::pair{300, 2},
                                   {301, 3},
                                   {302, 1},
                                   {303, 1},
                                   {304, 1},
                                   {305, 1},
                                   {306, 1},
                                   {307, 1},
                                   {308, 1},
                                   {310, 1},
                                   {311, 1},
                                   {320, 4}})
        filled.insert(n, count);
    // Keys and sealed private lines: nick, fingerprint.
    for (const int n : {770, 772, 774, 775, 776, 777, 778, 779, 780, 781, 788, 789, 790, 796, 797})
        filled.insert(n, 1);
    for (const int n : {771, 773, 793})
        filled.insert(n, 2);
    // History and waiting private lines.
    for (const auto& [n, count] : {std::pair{824, 1},
                                   {828, 1},
                                   {832, 2},
                                   {833, 2},
                                   {834, 1},
                                   {835, 1},
                                   {836, 1},
                                   {838, 2},
                                   {839, 3},
                                   {840, 2},
                                   {845, 1},
                                   {846, 2},
                                   {847, 1},
                                   {848, 1},
                                   {849, 1},
                                   {852, 2},
                                   {855, 1}})
        filled.insert(n, count);
    // Numbers never inserted above read as 0 through value(n, 0) in the completeness test.
    return filled;
}

// One literal-number call found in the sources. The parameter count comes from the digit in
// LngToStrK; a lng( call gets -1 and skips the per-call check. "where" is the path relative to the
// source folder and appears only in failure messages.
struct CodeUse {
    int number;
    int parameters; // -1 when the call does not say
    QString where;
};

// Calls in the sources that name a text by an integer literal: LngToStr0( .. LngToStr4( and
// lng(, each optionally followed by blanks, then the literal as first argument.
QList<CodeUse> scanForTextNumbers(const QString& source, const QString& where) {
    // The leading \b keeps "mylng(" from matching, [0-4] excludes LngToStr5, and the trailing \b
    // rejects "0x10" because no word boundary follows its 0. Calls whose first argument is a
    // variable have no digits there and are not counted. The pattern is static, so it is compiled
    // once.
    static const QRegularExpression call(
        QStringLiteral(R"(\b(?:LngToStr([0-4])|lng)\s*\(\s*(\d+)\b)"));
    QList<CodeUse> uses;
    // Capture 1 is empty when the lng alternative matched, which is how the two call forms are
    // told apart.
    for (const auto& match : call.globalMatch(source)) {
        const QString k = match.captured(1);
        // E.g. "LngToStr1(45" yields number 45 with 1 parameter, and "lng(12" yields 12 with -1.
        uses.append({match.captured(2).toInt(), k.isEmpty() ? -1 : k.toInt(), where});
    }
    return uses;
}

int highestPlaceholder(const QString& text) {
    // Only one digit after % is read, so "%12" counts as %1 followed by a literal 2.
    static const QRegularExpression placeholder(QStringLiteral("%([0-9])"));
    int highest = 0;
    for (const auto& match : placeholder.globalMatch(text)) {
        const int digit = match.captured(1).toInt();
        // Mapping %0 to 99 makes any text containing it exceed every fill count; e.g. "%0 %2"
        // gives 99 and fails both checks.
        highest = std::max(highest, digit == 0 ? 99 : digit); // %0 is never filled
    }
    // A text without placeholders, or an empty one, gives 0 and so passes for any number.
    return highest;
}

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gender 0 reads the male form and gender 1 the female form. A plain "n:" line sets both,
    // ";MALE:" or ";FEMALE:" sets one, and a later line overrides earlier ones for the forms it
    // sets.
    void fileGrammar_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("male");
        QTest::addColumn<QString>("female");

        QTest::newRow("both forms")
            << u"45:Welcome to %1!"_s << 45 << u"Welcome to %1!"_s << u"Welcome to %1!"_s;
        // The later plain line overwrites the female form too, so both read "b".
        QTest::newRow("female then both") << u"12;FEMALE:a\r\n12:b"_s << 12 << u"b"_s << u"b"_s;
        QTest::newRow("both then female") << u"12:b\r\n12;FEMALE:a"_s << 12 << u"b"_s << u"a"_s;
        // A female form is not taken over from the male one, so it stays empty.
        QTest::newRow("male only") << u"3;MALE:he"_s << 3 << u"he"_s << QString();
        QTest::newRow("bar is a line break")
            << u"7:one|two"_s << 7 << u"one\r\ntwo"_s << u"one\r\ntwo"_s;
        QTest::newRow("text keeps colons and blanks")
            << u"8: a:b;c "_s << 8 << u" a:b;c "_s << u" a:b;c "_s;
        // A line with a number but no separator clears both forms already set.
        QTest::newRow("number alone empties") << u"4:abc\r\n4"_s << 4 << QString() << QString();
        // Gender words other than the exact MALE or FEMALE cause the whole line to be dropped, so
        // "kept" survives in both forms.
        QTest::newRow("gender word is case-sensitive")
            << u"5:kept\r\n5;male:x\r\n5;Female:y\r\n5;OTHER:z"_s << 5 << u"kept"_s << u"kept"_s;
        QTest::newRow("gender word without colon")
            << u"6:kept\r\n6;MALE"_s << 6 << u"kept"_s << u"kept"_s;
        // Lines that do not start with a digit are dropped, whether they start with one slash, two
        // slashes, a blank or a separator.
        QTest::newRow("comment") << u"// 9:x\r\n/9:y\r\n9:z"_s << 9 << u"z"_s << u"z"_s;
        QTest::newRow("comment only") << u"//9:x"_s << 9 << QString() << QString();
        QTest::newRow("empty head") << u":x\r\n;MALE:y\r\n\r\n10:ok"_s << 10 << u"ok"_s << u"ok"_s;
        // Only 0 to 999 is accepted: 1000, 1001 and the eleven-digit number are dropped rather
        // than wrapped or cut, and a sign, blank or letter before the digits drops the line. Text
        // 2 therefore stays empty.
        QTest::newRow("out of range and signs ignored")
            << u"1000:a\r\n-1:b\r\n+2:c\r\n 2:d\r\nx2:e\r\n99999999999:f\r\n1001:g"_s << 2
            << QString() << QString();
        // Leading zeros are read as decimal, so "007" sets text 7.
        QTest::newRow("leading zeros") << u"007:bond"_s << 7 << u"bond"_s << u"bond"_s;
        // 999 is accepted while 1000 is not, so the table covers 0 through 999.
        QTest::newRow("last entry") << u"999:last"_s << 999 << u"last"_s << u"last"_s;
        // A bare LF also ends a line, so "1:a" is not read as "a\n2:b".
        QTest::newRow("LF line ends") << u"1:a\n2:b\n"_s << 1 << u"a"_s << u"a"_s;
        QTest::newRow("CR LF line ends") << u"1:a\r\n2:b\r\n"_s << 1 << u"a"_s << u"a"_s;
    }

    // Both forms are compared for every row, so a row also shows when a form is left empty.
    void fileGrammar() {
        QFETCH(QString, content);
        QFETCH(int, n);
        QFETCH(QString, male);
        QFETCH(QString, female);
        const LanguageTable table = tableFrom(content);
        QCOMPARE(table.LngToStr0(n, 0), male);
        QCOMPARE(table.LngToStr0(n, 1), female);
    }

    // Any gender other than 1, here 0, 2 and -1, reads the male form. Numbers outside the table
    // return an empty string even when all four parameters are given.
    void genderAndRange() {
        const LanguageTable table = tableFrom(u"1;MALE:he\r\n1;FEMALE:she"_s);
        QCOMPARE(table.LngToStr0(1, 1), u"she"_s);
        for (int gender : {0, 2, -1})
            QCOMPARE(table.LngToStr0(1, gender), u"he"_s);
        for (int n : {-1, 1000, 100000})
            QCOMPARE(table.LngToStr4(n, 0, u"a"_s, u"b"_s, u"c"_s, u"d"_s), QString());
    }

    // The text is stored as entry 45. %1 to %4 take the parameters in order, and a placeholder
    // beyond the number of parameters passed stays as written.
    void placeholders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("expected");

        QTest::newRow("welcome") << u"Welcome to %1!"_s << QStringList{u"X"_s}
                                 << u"Welcome to X!"_s;
        QTest::newRow("swapped") << u"%2 and %1"_s << QStringList{u"A"_s, u"B"_s} << u"B and A"_s;
        QTest::newRow("all four") << u"%4%3%2%1"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                  << u"DCBA"_s;
        // Only two parameters are passed, so %3 stays literally.
        QTest::newRow("beyond the count") << u"%1 %3"_s << QStringList{u"A"_s, u"B"_s} << u"A %3"_s;
        QTest::newRow("nothing to fill") << u"%1"_s << QStringList{} << u"%1"_s;
        // %0, %5, %x and a trailing % are left untouched even with four parameters.
        QTest::newRow("other characters")
            << u"%0 %5 %x 100%"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}
            << u"%0 %5 %x 100%"_s;
        // There is no escape for a doubled %; the first % stays literal and %1 becomes A.
        QTest::newRow("percent before placeholder") << u"%%1"_s << QStringList{u"A"_s} << u"%A"_s;
        // A "%" just before a placeholder combines with the start of the inserted text.
        QTest::newRow("inserted digit combines")
            << u"%%3"_s << QStringList{u"A"_s, u"B"_s, u"2"_s} << u"B"_s;
        // The %2 that arrives inside parameter 1 stays as it is, so the result is "[%2]" and not
        // "[B]".
        QTest::newRow("inserted text not rescanned")
            << u"[%1]"_s << QStringList{u"%2"_s, u"B"_s} << u"[%2]"_s;
        // Empty parameters shrink the text under the scan.
        QTest::newRow("empty parameters") << u"%1%1"_s << QStringList{QString()} << QString();
    }

    // Dispatching on the parameter count exercises each overload. Rows with more than four
    // parameters would pass only the first four to LngToStr4.
    void placeholders() {
        QFETCH(QString, text);
        QFETCH(QStringList, params);
        QFETCH(QString, expected);
        const LanguageTable table = tableFrom(u"45:"_s + text);
        QString got;
        switch (params.size()) {
        case 0:
            got = table.LngToStr0(45, 0);
            break;
        case 1:
            got = table.LngToStr1(45, 0, params[0]);
            break;
        case 2:
            got = table.LngToStr2(45, 0, params[0], params[1]);
            break;
        case 3:
            got = table.LngToStr3(45, 0, params[0], params[1], params[2]);
            break;
        default:
            got = table.LngToStr4(45, 0, params[0], params[1], params[2], params[3]);
        }
        QCOMPARE(got, expected);
    }

    // The first load gives bytes that are not valid UTF-8, so the Cp1250 page decodes them. The
    // second shows valid UTF-8 winning over that page. The third shows that a leading UTF-8
    // byte-order mark (EF BB BF) is dropped and does not spoil the "1:" line after it.
    void decodesUtf8OrTheWindowsCodePage() {
        LanguageTable table;
        // "zażółć gęślą jaźń" as a Polish Windows copy saves it.
        table.loadFromBytes(QByteArray("1:za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\n"),
                            Cp1250);
        QCOMPARE(table.LngToStr0(1, 0), u"zażółć gęślą jaźń"_s);

        table.loadFromBytes(u"1:zażółć\r\n"_s.toUtf8(), Cp1250);
        QCOMPARE(table.LngToStr0(1, 0), u"zażółć"_s);

        table.loadFromBytes(QByteArray("\xEF\xBB\xBF"
                                       "1:with mark\r\n"),
                            Cp1250);
        QCOMPARE(table.LngToStr0(1, 0), u"with mark"_s);
    }

    // The second load leaves nothing of the first, so entry 2 reads empty rather than "two".
    void eachLoadReplacesTheTable() {
        LanguageTable table;
        table.loadFromBytes("1:one\r\n2:two", Cp1252);
        table.loadFromBytes("1:uno", Cp1252);
        QCOMPARE(table.LngToStr0(1, 0), u"uno"_s);
        QCOMPARE(table.LngToStr0(2, 0), QString());
    }

    // The folder holds English and Polski, and a third file sits one level above it to test a name
    // that climbs out of the folder. LoadLanguageFile takes the folder, the name without ".lng"
    // and the fallback code page.
    void loadsTheChosenFileOrEnglish() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir(root.path()).mkdir(u"lngs"_s);
        const QString lngs = root.filePath(u"lngs"_s);
        MX_CHECKED(writeFile(lngs + u"/English.lng"_s, "45:Welcome to %1!\r\n"));
        MX_CHECKED(writeFile(lngs + u"/Polski.lng"_s, "45:Witaj w %1!\r\n"));
        MX_CHECKED(writeFile(root.filePath(u"Outside.lng"_s), "45:outside\r\n"));

        LanguageTable table;
        QVERIFY(table.LoadLanguageFile(lngs, u"Polski"_s, Cp1250));
        QCOMPARE(table.LngToStr1(45, 0, u"X"_s), u"Witaj w X!"_s);
        QCOMPARE(QFileInfo(table.loadedFilePath()).fileName(), u"Polski.lng"_s);

        // Names stored on Windows may differ in letter case.
        QVERIFY(table.LoadLanguageFile(lngs, u"polski"_s, Cp1250));
        QCOMPARE(table.LngToStr1(45, 0, u"X"_s), u"Witaj w X!"_s);

        // An unknown name, a name escaping the folder and an empty name all load English.lng and
        // still return true.
        const QString chosen = u"Klingon"_s;
        for (const QString& language : {chosen, u"../Outside"_s, QString()}) {
            QVERIFY(table.LoadLanguageFile(lngs, language, Cp1250));
            QCOMPARE(table.LngToStr1(45, 0, u"X"_s), u"Welcome to X!"_s);
            QCOMPARE(QFileInfo(table.loadedFilePath()).fileName(), u"English.lng"_s);
        }
        QCOMPARE(chosen, u"Klingon"_s);

        // With English.lng removed, an unknown name finds no fallback and the load fails; a
        // missing folder fails too. After failed loads the path and every text stay empty.
        QVERIFY(QFile::remove(lngs + u"/English.lng"_s));
        LanguageTable empty;
        QVERIFY(!empty.LoadLanguageFile(lngs, u"Klingon"_s, Cp1250));
        QVERIFY(!empty.LoadLanguageFile(root.filePath(u"missing"_s), u"English"_s, Cp1250));
        QCOMPARE(empty.loadedFilePath(), QString());
        QCOMPARE(empty.LngToStr0(45, 0), QString());
    }

    // Expected trace: 45 with 1 parameter, 7 with 0 (blanks inside the parentheses are allowed),
    // 12 and 3 with -1 (a blank before "(" is allowed). LngToStr2(n, mylng(9, LngToStr5(8 and
    // LngToStr0(0x10 give nothing.
    void scannerRecognisesLiteralCalls() {
        const QString sample = uR"(t.LngToStr1(45, g, v); LngToStr0( 7 ,0); lng(12, x); x->lng (3);
            LngToStr2(n, 0, a, b); mylng(9); LngToStr5(8); LngToStr0(0x10, 0);)"_s;
        QList<int> numbers;
        QList<int> parameters;
        for (const CodeUse& use : scanForTextNumbers(sample, u"sample"_s)) {
            numbers.append(use.number);
            parameters.append(use.parameters);
        }
        QCOMPARE(numbers, (QList<int>{45, 7, 12, 3}));
        QCOMPARE(parameters, (QList<int>{1, 0, -1, -1}));
    }

    // Each shipped language runs the whole completeness check separately.
    void shippedFilesAreComplete_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"English"_s;
        QTest::newRow("Polski") << u"Polski"_s;
        QTest::newRow("Romanian") << u"Romanian"_s;
    }

    // Needs MX_DATA_DIR at run time for the language files and MX_SOURCE_DIR at build time for the
    // scanned sources.
    void shippedFilesAreComplete() {
        QFETCH(QString, language);
        const QString dataDir = qEnvironmentVariable("MX_DATA_DIR");
        QVERIFY2(!dataDir.isEmpty(), "MX_DATA_DIR is not set");
        const QString lngs = QDir(dataDir).filePath(u"lngs"_s);

        QFile file(QDir(lngs).filePath(language + u".lng"_s));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray bytes = file.readAll();
        // The decoder records hasError once any invalid sequence is met, so checking after
        // decoding the whole file covers every byte.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        QVERIFY2(!utf8.hasError(), "not UTF-8");
        // Each LF must belong to a CR LF pair, so the two counts are equal; a single bare LF makes
        // them differ by one. The endsWith check also requires the last line to be terminated.
        QVERIFY2(bytes.endsWith("\r\n") && bytes.count('\n') == bytes.count("\r\n"),
                 "every line must end with CR LF");

        // Every line is a comment, empty, or a well-formed entry set only once.
        static const QRegularExpression entryLine(QStringLiteral(R"(^(\d+)(:|;MALE:|;FEMALE:))"));
        QSet<QString> seen;
        // The empty piece left after the final CR LF is skipped by the isEmpty test.
        for (const QString& line : text.split(u"\r\n"_s)) {
            if (line.isEmpty() || line.startsWith(u"//"))
                continue;
            const auto match = entryLine.match(line);
            QVERIFY2(match.hasMatch() && match.captured(1).toInt() < LanguageTable::EntryCount,
                     qPrintable(u"malformed line: "_s + line));
            const QString n = match.captured(1);
            // A plain line claims keys like "12m" and "12f"; a gendered line claims a key built
            // from its own separator, such as "12;MALE:".
            const QStringList forms = match.captured(2) == u":"
                                          ? QStringList{n + u"m"_s, n + u"f"_s}
                                          : QStringList{n + match.captured(2)};
            for (const QString& form : forms) {
                QVERIFY2(!seen.contains(form), qPrintable(u"set twice: "_s + line));
                seen.insert(form);
            }
        }

        // The file name must be the language's own, so a silent fallback to English fails here.
        LanguageTable table;
        QVERIFY(table.LoadLanguageFile(lngs, language, Cp1250));
        QCOMPARE(QFileInfo(table.loadedFilePath()).fileName(), language + u".lng"_s);

        const QString sourceDir = QString::fromUtf8(MX_SOURCE_DIR);
        QList<CodeUse> codeUses;
        // Every file under the source folder, of any type and at any depth, is scanned.
        QDirIterator sources(sourceDir, QDir::Files, QDirIterator::Subdirectories);
        while (sources.hasNext()) {
            QFile source(sources.next());
            QVERIFY(source.open(QIODevice::ReadOnly));
            codeUses += scanForTextNumbers(QString::fromUtf8(source.readAll()),
                                           QDir(sourceDir).relativeFilePath(source.fileName()));
        }

        // The hand-kept list covers numbers not written as literals at the call, such as 160-209
        // reached by a computed number.
        QSet<int> required = numbersTheProgramUses();
        for (const CodeUse& use : codeUses)
            required.insert(use.number);
        // Both genders must be non-empty; a male-only entry fails because the female form is not
        // derived from the male one.
        for (int n : required) {
            for (int gender : {0, 1}) {
                QVERIFY2(!table.LngToStr0(n, gender).isEmpty(),
                         qPrintable(u"text %1 (%2) is missing"_s.arg(n).arg(
                             gender == 1 ? u"female"_s : u"male"_s)));
            }
        }

        // Every entry in the table, used or not, may use no placeholder beyond the hand-kept
        // count; numbers absent from the map allow none.
        QMap<int, int> filled = parametersFilled();
        for (int n = 0; n < LanguageTable::EntryCount; ++n) {
            for (int gender : {0, 1}) {
                const int highest = highestPlaceholder(table.LngToStr0(n, gender));
                QVERIFY2(highest <= filled.value(n, 0),
                         qPrintable(
                             u"text %1 uses %%2, callers fill up to %%3"_s.arg(n).arg(highest).arg(
                                 filled.value(n, 0))));
            }
        }
        // The per-call check uses the count from each scanned LngToStrK call; lng( calls with -1
        // are skipped.
        for (const CodeUse& use : codeUses) {
            if (use.parameters < 0)
                continue;
            for (int gender : {0, 1}) {
                QVERIFY2(highestPlaceholder(table.LngToStr0(use.number, gender)) <= use.parameters,
                         qPrintable(u"%1 fills %2 parameters of text %3"_s.arg(use.where)
                                        .arg(use.parameters)
                                        .arg(use.number)));
            }
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"
