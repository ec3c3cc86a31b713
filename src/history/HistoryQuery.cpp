/*
 * Splits search text into words and builds a quoted full-text match expression from them,
 * optionally leaving the last word open as a prefix.
 */
#include "HistoryQuery.h"

namespace mx {

QStringList HistoryQuery::words(const QString& text) {
    QStringList found;
    QString word;
    for (const QChar c : text) {
        // Marks are kept inside a word so that combining accents do not split it; any other
        // character ends the current word.
        if (c.isLetterOrNumber() || c.isMark()) {
            word += c;
        } else if (!word.isEmpty()) {
            found.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        found.append(word);
    return found;
}

QString HistoryQuery::matchExpression(const QString& text, bool lastWordIsPrefix) {
    const QStringList list = words(text);
    QStringList quoted;
    for (const QString& word : list) {
        QString escaped = word;
        escaped.replace(u'"', QStringLiteral("\"\""));
        quoted.append(u'"' + escaped + u'"');
    }
    // A prefix is only worth it from a word that ends where the text ends.
    const bool typingLastWord = !text.isEmpty() && (text.back().isLetterOrNumber());
    // "hel" becomes "hel"* as a prefix, but "hel " (ending in a space) stays exact, because the
    // text no longer ends inside a word.
    if (!quoted.isEmpty() && lastWordIsPrefix && typingLastWord)
        quoted.last() += u'*';
    return quoted.join(u' ');
}

} // namespace mx
