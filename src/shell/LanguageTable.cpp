/*
 * Loads the numbered text table from a .lng file and fills placeholders in its texts.
 * LoadLanguageFile finds the chosen language's file, or else the fallback's, first by exact name
 * and then ignoring case. It reads the file whole and hands the bytes to loadFromBytes, which
 * decodes them, clears the table and parses each line. Every lookup method goes through fill,
 * which picks the male or female form and substitutes %1..%n.
 */
#include "LanguageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace mx {
namespace {

// The language name comes from the settings; it names a file inside the language folder and
// nothing else, so a name with a path separator never matches.
QString findLanguageFile(const QString& lngsDir, const QString& language) {
    if (language.isEmpty() || language.contains(u'/') || language.contains(u'\\'))
        return {};
    const QDir dir(lngsDir);
    const QString fileName = language + QStringLiteral(".lng");
    const QString exact = dir.filePath(fileName);
    if (QFileInfo(exact).isFile())
        return exact;
    // Settings written on Windows may differ in letter case from the file name.
    const QStringList candidates =
        dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable | QDir::Hidden);
    // entryList sorts by name, so when several files differ only in case, the first in that order
    // wins.
    for (const QString& candidate : candidates) {
        if (candidate.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(candidate);
    }
    return {};
}

// Only ASCII digits count, so a sign or a blank makes the line's head invalid.
bool isPlainNumber(QStringView text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

bool LanguageTable::LoadLanguageFile(const QString& lngsDir, const QString& language,
                                     const QString& fallbackCodePage) {
    QString path = findLanguageFile(lngsDir, language);
    if (path.isEmpty())
        path = findLanguageFile(lngsDir, fallbackLanguage());
    if (path.isEmpty())
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;

    loadFromBytes(content, fallbackCodePage);
    m_loadedFilePath = path;
    return true;
}

// Decoding is all or nothing: a single invalid UTF-8 sequence sends the whole file through the
// fallback code page.
QString LanguageTable::decodeFileText(const QByteArray& content, const QString& fallbackCodePage) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(content);
    if (!utf8.hasError())
        return text;
    return WireText(fallbackCodePage).toText(content);
}

void LanguageTable::loadFromBytes(const QByteArray& content, const QString& fallbackCodePage) {
    clear();
    const QString text = decodeFileText(content, fallbackCodePage);
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        // Strips the carriage return so that files with CRLF line ends parse the same as LF files.
        if (line.endsWith(u'\r'))
            line.chop(1);
        parseLine(line);
    }
}

void LanguageTable::clear() {
    m_texts.fill(LngText{});
}

// Accepts "N:text" (both forms), "N;MALE:text" or "N;FEMALE:text" (one form), and a bare "N"
// (clears the entry). A later line for the same number overrides an earlier one, and anything else
// is skipped. Example: "12;FEMALE:gone|away" sets only entry 12's femaleText, to "gone\r\naway".
void LanguageTable::parseLine(QStringView line) {
    qsizetype headEnd = 0;
    while (headEnd < line.size() && line[headEnd] != u':' && line[headEnd] != u';')
        ++headEnd;
    const QStringView head = line.left(headEnd);
    if (head.isEmpty() || head.startsWith(u'/') || !isPlainNumber(head))
        return;
    bool ok = false;
    // toInt fails for digit strings too long for an int, so those lines are skipped as well.
    const int n = head.toInt(&ok);
    if (!ok || n >= EntryCount)
        return;

    LngText& entry = m_texts[n];
    if (headEnd == line.size()) {
        entry = LngText{};
        return;
    }

    bool setMale = true;
    bool setFemale = true;
    qsizetype textStart = headEnd + 1;
    if (line[headEnd] == u';') {
        const qsizetype colon = line.indexOf(u':', headEnd + 1);
        if (colon < 0)
            return; // a gender word without its ":" is malformed
        const QStringView word = line.mid(headEnd + 1, colon - headEnd - 1);
        if (word == u"MALE")
            setFemale = false;
        else if (word == u"FEMALE")
            setMale = false;
        else
            return;
        textStart = colon + 1;
    }

    QString text = line.mid(textStart).toString();
    text.replace(u'|', QStringLiteral("\r\n"));
    if (setMale)
        entry.maleText = text;
    if (setFemale)
        entry.femaleText = text;
}

// Example: "%2 of %1" with params {"a","b"} gives "%2 of a", then "b of a". %0, %% and numbers
// above paramCount stay as written.
QString LanguageTable::fill(int n, int gender, const QString* params, int paramCount) const {
    if (n < 0 || n >= EntryCount)
        return {};
    const LngText& entry = m_texts[n];
    QString text = gender == 1 ? entry.femaleText : entry.maleText;
    // Backwards, so that an inserted parameter is not scanned for placeholders again.
    for (qsizetype p = text.size() - 2; p >= 0; --p) {
        // A replacement can shorten the text, so p + 1 may now lie beyond its end.
        if (p + 1 >= text.size() || text[p] != u'%')
            continue;
        const char16_t digit = text[p + 1].unicode();
        if (digit >= u'1' && digit < u'1' + paramCount)
            text.replace(p, 2, params[digit - u'1']);
    }
    return text;
}

QString LanguageTable::LngToStr0(int n, int gender) const {
    return fill(n, gender, nullptr, 0);
}

QString LanguageTable::LngToStr1(int n, int gender, const QString& p1) const {
    return fill(n, gender, &p1, 1);
}

QString LanguageTable::LngToStr2(int n, int gender, const QString& p1, const QString& p2) const {
    const QString params[] = {p1, p2};
    return fill(n, gender, params, 2);
}

QString LanguageTable::LngToStr3(int n, int gender, const QString& p1, const QString& p2,
                                 const QString& p3) const {
    const QString params[] = {p1, p2, p3};
    return fill(n, gender, params, 3);
}

QString LanguageTable::LngToStr4(int n, int gender, const QString& p1, const QString& p2,
                                 const QString& p3, const QString& p4) const {
    const QString params[] = {p1, p2, p3, p4};
    return fill(n, gender, params, 4);
}

// Uses the male form only. Example for "pl": 22 gives units 2 and tens 22, so form 1 (entry n +
// 1), while 12 gives form 2. For "ro": 0 and 101 give form 1, 20 gives form 2.
QString LanguageTable::LngPlural(int n, qint64 count, const QString& p2) const {
    const QString rule = m_texts[PluralRule].maleText.trimmed();
    const qint64 units = count % 10;
    const qint64 tens = count % 100;
    int form = count == 1 ? 0 : 2;
    if (count != 1 && rule == u"pl" && units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        form = 1;
    if (count != 1 && rule == u"ro" && (count == 0 || (tens >= 1 && tens <= 19)))
        form = 1;
    return LngToStr2(n + form, 0, QString::number(count), p2);
}

} // namespace mx
