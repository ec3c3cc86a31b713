#include "LinkPolicy.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace mx {

namespace {

// One plain address: nothing that a mail program could read as a second recipient or a header.
bool isOneAddress(const QString& address) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[^@\s?&,;:<>()\[\]\\"%]+@[^@\s?&,;:<>()\[\]\\"%/]+$)"));
    return pattern.match(address).hasMatch();
}

// A mail link keeps its address and at most a subject and a body. Other header fields of a
// mailto: query reach the mail program: "attach" makes some of them attach a local file (a
// peer's link could mail away the user's key), "cc" and "bcc" add recipients.
std::optional<QUrl> allowedMailLink(const QUrl& url) {
    const QString address = url.path(QUrl::FullyDecoded);
    if (!isOneAddress(address) || url.hasFragment())
        return std::nullopt;
    const QUrlQuery query(url);
    QUrlQuery kept;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString name = key.toLower();
        if ((name != u"subject" && name != u"body") || kept.hasQueryItem(name))
            return std::nullopt;
        kept.addQueryItem(name, value);
    }
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(address);
    if (!kept.isEmpty())
        mail.setQuery(kept);
    return mail;
}

} // namespace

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
        return allowedMailLink(url);
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp")
        return std::nullopt;
    // "http://bank.example@evil.example" reads as the bank to a person; credentials in a link
    // would also be sent on the user's behalf.
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace mx
