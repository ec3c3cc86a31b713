#pragma once

#include <QList>
#include <QString>

namespace mx {

// Finds web and mail addresses in a line of chat text, for panes that make them clickable.
// Recognised: http://, https://, ftp://, mailto: and www. (any letter case) followed by text up
// to white space, and plain mail addresses name@host.tld. Punctuation that ends a sentence
// (". , ; : ! ? ' \"" and closing brackets without an opening one inside the link) is not part
// of a link.
class LinkDetector {
public:
    struct Link {
        qsizetype start = 0;
        qsizetype length = 0;
        // What opening the link opens: "www." gets "http://" in front, a plain mail address
        // "mailto:".
        QString url;

        bool operator==(const Link&) const = default;
    };

    static QList<Link> findLinks(const QString& text);
};

} // namespace mx
