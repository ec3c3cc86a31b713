#include "ChatPane.h"

#include "chat/LinkDetector.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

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
    // Lines run left to right, as the chat has always shown them; it also spares the layout a
    // scan of every line for its direction each time a line is added.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    // Links open in the user's browser or mail program, never inside the pane.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { Q_EMIT linkClicked(url.toString()); });
}

void ChatPane::appendLine(const ChatLine& line) {
    QScrollBar* bar = verticalScrollBar();
    const int frozenAt = bar->value();
    // A selection reaching the end (a match a find froze the pane on) would grow over the new
    // line: it is put back afterwards.
    const QTextCursor own = textCursor();
    const int anchor = own.anchor(), position = own.position();
    const bool selectionAtEnd =
        own.hasSelection() && own.selectionEnd() == document()->characterCount() - 1;

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // One edit for the whole line: the layout runs once at its end instead of once for every
    // styled piece, and the cursor does not measure itself after each piece.
    cursor.beginEditBlock();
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
        QTextCharFormat linkFormat;
        linkFormat.setAnchor(true);
        linkFormat.setAnchorHref(link.url);
        linkFormat.setFontUnderline(true);
        linkFormat.setForeground(QColor(0, 0, 238));
        insertPlain(link.start, link.start + link.length, linkFormat);
        at = link.start + link.length;
    }
    insertPlain(at, line.text.size(), {});
    cursor.endEditBlock();
    if (selectionAtEnd) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    dropOldLines();

    // Scrolling moves the pixels of the whole view: once per turn of the event loop is enough
    // however many lines arrived in it.
    if (!m_autoScroll) {
        bar->setValue(frozenAt);
        return;
    }
    scrollToEndSoon();
}

void ChatPane::scrollToEndSoon() {
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollPending = false;
        if (m_autoScroll)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    });
}

void ChatPane::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // A new size (a skin or size change) re-wraps the lines; a following pane still ends on the
    // last one.
    if (m_autoScroll) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        scrollToEndSoon();
    }
}

void ChatPane::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // A new font (applied options) lays the lines out again: a following pane keeps its last
    // line in view.
    if (event->type() == QEvent::FontChange && m_autoScroll)
        scrollToEndSoon();
}

void ChatPane::setHistoryLimit(int lines) {
    m_historyLimit = qMax(0, lines);
    dropOldLines();
}

void ChatPane::dropOldLines() {
    if (m_historyLimit == 0)
        return;
    // Removing lines at the top makes the pane lay out everything below them again, which costs
    // as much as the pane holds; dropping a tenth of the limit at a time pays that seldom.
    const int lineExcess = document()->blockCount() - m_historyLimit;
    int excess = lineExcess > m_historyLimit / 10 ? lineExcess : 0;
    // Long lines (up to 64 kB each) would let a pane of 10,000 lines hold gigabytes.
    const int characters = document()->characterCount();
    if (characters > HistoryCharacters + HistoryCharacters / 10) {
        int dropped = 0;
        int blocks = 0;
        for (QTextBlock block = document()->begin();
             block.isValid() && characters - dropped > HistoryCharacters; block = block.next()) {
            dropped += block.length();
            ++blocks;
        }
        excess = std::max(excess, std::min(blocks, document()->blockCount() - 1));
    }
    if (excess <= 0)
        return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void ChatPane::setAutoScroll(bool on) {
    const bool changed = on != m_autoScroll;
    m_autoScroll = on;
    if (on)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    if (changed)
        Q_EMIT autoScrollChanged(on);
}

bool ChatPane::copyLinkAt(const QPoint& viewportPos) {
    const QString href = anchorAt(viewportPos);
    if (href.isEmpty())
        return false;
    const QPointF documentPos =
        viewportPos + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = document()->documentLayout()->hitTest(documentPos, Qt::ExactHit);
    if (hit < 0)
        return false;

    // The link is the run of fragments with this href around the character hit; a link may be
    // split where the line's prefix style ends.
    int start = -1;
    int end = -1;
    const QTextBlock block = document()->findBlock(hit);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!format.isAnchor() || format.anchorHref() != href) {
            if (end > hit)
                break;
            start = -1;
            continue;
        }
        if (start < 0)
            start = fragment.position();
        end = fragment.position() + fragment.length();
    }
    if (start < 0 || hit < start || hit >= end)
        return false;

    QTextCursor link(document());
    link.setPosition(start);
    link.setPosition(end, QTextCursor::KeepAnchor);
    if (link.selectedText().startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        link.setPosition(start + 7);
        link.setPosition(end, QTextCursor::KeepAnchor);
    }
    setTextCursor(link);
    copy();
    return true;
}

QMenu* ChatPane::createPaneMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(m_menuTexts.copy, this, &QTextEdit::copy);
    copyAction->setObjectName(QStringLiteral("ppCopy"));
    copyAction->setEnabled(textCursor().hasSelection());
    QAction* selectAllAction = menu->addAction(m_menuTexts.selectAll, this, &QTextEdit::selectAll);
    selectAllAction->setObjectName(QStringLiteral("ppSelectAll"));
    if (!m_menuTexts.find.isEmpty()) {
        QAction* findAction = menu->addAction(m_menuTexts.find, this, &ChatPane::findRequested);
        findAction->setObjectName(QStringLiteral("ppFindText"));
    }
    return menu;
}

void ChatPane::mousePressEvent(QMouseEvent* event) {
    // The release on a link copies it; the press is ours too, so the release comes here.
    if (event->button() == Qt::RightButton && !anchorAt(event->position().toPoint()).isEmpty()) {
        event->accept();
        return;
    }
    QTextBrowser::mousePressEvent(event);
}

void ChatPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && copyLinkAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTextBrowser::mouseReleaseEvent(event);
}

void ChatPane::contextMenuEvent(QContextMenuEvent* event) {
    // Over a link the right button copies it when released; no menu.
    if (event->reason() == QContextMenuEvent::Mouse && !anchorAt(event->pos()).isEmpty()) {
        event->accept();
        return;
    }
    QMenu* menu = createPaneMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace mx
