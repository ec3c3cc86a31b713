#include "ChatPane.h"

#include "chat/LinkDetector.h"

#include <QDesktopServices>
#include <QScrollBar>
#include <QTextCursor>

namespace mx {
namespace {

QTextCharFormat formatFor(const ChatColor& color, const ChatStyle& style) {
    QTextCharFormat format;
    format.setForeground(QColor(color.r, color.g, color.b));
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    format.setFontUnderline(style.underline);
    return format;
}

} // namespace

ChatPane::ChatPane(QWidget* parent) : QTextBrowser(parent) {
    // Links open in the user's browser or mail program, never inside the pane.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
}

void ChatPane::appendLine(const ChatLine& line) {
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 4;

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();

    const QTextCharFormat body = formatFor(line.color, line.style);
    const QTextCharFormat prefix = formatFor(line.color, line.prefixStyle);
    const auto links = LinkDetector::findLinks(line.text);
    qsizetype at = 0;
    // Inserts text[from, to) in its style, splitting at the end of the restyled prefix.
    auto insertPlain = [&](qsizetype from, qsizetype to, QTextCharFormat extra) {
        while (from < to) {
            const bool inPrefix = line.hasRestyledPrefix() && from < line.prefixLength;
            const qsizetype end = inPrefix ? qMin<qsizetype>(to, line.prefixLength) : to;
            QTextCharFormat format = inPrefix ? prefix : body;
            format.merge(extra);
            cursor.insertText(line.text.mid(from, end - from), format);
            from = end;
        }
    };
    for (const LinkDetector::Link& link : links) {
        insertPlain(at, link.start, {});
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorHref(link.url);
        anchor.setFontUnderline(true);
        anchor.setForeground(QColor(0, 0, 238));
        insertPlain(link.start, link.start + link.length, anchor);
        at = link.start + link.length;
    }
    insertPlain(at, line.text.size(), {});

    if (atBottom)
        bar->setValue(bar->maximum());
}

} // namespace mx
