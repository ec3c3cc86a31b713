#include "LinkDetector.h"

#include <QRegularExpression>
#include <algorithm>

namespace mx {
namespace {

const QRegularExpression& schemeLinks() {
    static const QRegularExpression rx(
        QStringLiteral(R"((?<![\p{L}\p{N}_])(?:https?://|ftp://|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return rx;
}

const QRegularExpression& mailAddresses() {
    static const QRegularExpression rx(QStringLiteral(
        R"((?<![\p{L}\p{N}_.%+-])[A-Za-z0-9_%+-][A-Za-z0-9._%+-]*@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}(?![\p{L}\p{N}_-]))"));
    return rx;
}

bool closesUnopened(QStringView link, QChar close, QChar open) {
    return link.count(close) > link.count(open);
}

// Drops sentence punctuation after a link; a closing bracket stays when it closes one inside.
qsizetype trimmedLength(QStringView link) {
    while (!link.isEmpty()) {
        const QChar last = link.back();
        bool drop = false;
        if (last == u')')
            drop = closesUnopened(link, u')', u'(');
        else if (last == u']')
            drop = closesUnopened(link, u']', u'[');
        else if (last == u'}')
            drop = closesUnopened(link, u'}', u'{');
        else
            drop = QStringView(u".,;:!?'").contains(last);
        if (!drop)
            break;
        link.chop(1);
    }
    return link.size();
}

qsizetype prefixLength(QStringView link) {
    if (link.startsWith(u"www.", Qt::CaseInsensitive))
        return 4;
    return link.indexOf(u':') + 1 + (link.contains(u"://") ? 2 : 0);
}

} // namespace

QList<LinkDetector::Link> LinkDetector::findLinks(const QString& text) {
    QList<Link> links;
    auto it = schemeLinks().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QStringView found =
            QStringView(text).mid(match.capturedStart(), match.capturedLength());
        const qsizetype length = trimmedLength(found);
        // "http://" or "www." alone is no link.
        if (length <= prefixLength(found))
            continue;
        const QString shown = found.left(length).toString();
        const QString url = shown.startsWith(u"www.", Qt::CaseInsensitive)
                                ? QStringLiteral("http://") + shown
                                : shown;
        links.append(Link{match.capturedStart(), length, url});
    }

    auto insideLink = [&links](qsizetype start, qsizetype end) {
        for (const Link& link : links) {
            if (start < link.start + link.length && link.start < end)
                return true;
        }
        return false;
    };
    const qsizetype schemeCount = links.size();
    auto mails = mailAddresses().globalMatch(text);
    while (mails.hasNext()) {
        const auto match = mails.next();
        if (insideLink(match.capturedStart(), match.capturedEnd()))
            continue;
        links.append(Link{match.capturedStart(), match.capturedLength(),
                          QStringLiteral("mailto:") + match.captured()});
    }
    // Scheme matches already come in text order, so sorting is needed only when addresses were
    // added; links never overlap, so no two starts are equal.
    if (links.size() > schemeCount) {
        std::sort(links.begin(), links.end(),
                  [](const Link& a, const Link& b) { return a.start < b.start; });
    }
    return links;
}

} // namespace mx
