#include "LinkPolicy.h"

namespace mx {

std::optional<QUrl> allowedLink(const QString& link) {
    QString text = link;
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    // A link is one word: a blank, quote or control character means something was smuggled in.
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'"' || c == u'`')
            return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return url.path().contains(u'@') ? std::optional<QUrl>(url) : std::nullopt;
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace mx
