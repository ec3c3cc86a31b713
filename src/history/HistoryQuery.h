#pragma once

#include <QString>
#include <QStringList>

namespace mx {

// What a search asks for: words (all must occur; the last may be the start of a word while the
// user is still typing), a conversation and a time range. Empty words list the lines newest
// first.
struct HistoryFilter {
    enum class Scope { All, PublicRoom, Partner };

    QString text;
    Scope scope = Scope::All;
    QString partner;   // Scope::Partner: the partner's nick
    qint64 fromMs = 0; // UTC milliseconds, 0 for no bound
    qint64 toMs = 0;   // exclusive
    int limit = 50;
    bool lastWordIsPrefix = true;
};

class HistoryQuery {
public:
    // The words of a search, as the index splits them: runs of letters and digits.
    static QStringList words(const QString& text);
    // The full-text expression: every word quoted (so no user text is read as query syntax),
    // the last one a prefix when asked. Empty when the text holds no word.
    static QString matchExpression(const QString& text, bool lastWordIsPrefix);
};

} // namespace mx
