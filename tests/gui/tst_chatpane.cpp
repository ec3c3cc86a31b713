// The chat pane widget: addresses become links, the prefix keeps its own style, a right click
// copies a link, and the pane's menu copies and selects.
#include "gui/ChatPane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace mx;
using namespace Qt::StringLiterals;

// Registers ChatStyle with Qt's meta-type system so the data functions can put it in a QTest
// column and the tests can take it back out with QFETCH.
Q_DECLARE_METATYPE(mx::ChatStyle)

namespace {

// Builds a line for the public pane with the colour (200, 10, 30), which the tests check for
// later. The defaults give a plain message with no prefix.
ChatLine line(const QString& text, ChatStyle style = {}, int prefixLength = 0,
              ChatStyle prefixStyle = {}) {
    ChatLine result;
    result.pane = ChatLine::publicPane();
    result.text = text;
    // A colour no default format would have, so a check can tell the line's own foreground from
    // anything the pane adds.
    result.color = ChatColor{200, 10, 30};
    result.style = style;
    // The first prefixLength characters of text take prefixStyle and the rest take style. With 0
    // the whole line uses style.
    result.prefixLength = prefixLength;
    result.prefixStyle = prefixStyle;
    return result;
}

// The format of the character at a document position.
QTextCharFormat formatAt(const ChatPane& pane, int position) {
    QTextCursor cursor(pane.document());
    // QTextCursor::charFormat reports the character before the cursor, so the cursor goes one past
    // position to read the character at position itself.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Reduces a format to the three flags ChatStyle compares. Any weight from QFont::Bold upward
// counts as bold.
ChatStyle styleOf(const QTextCharFormat& format) {
    return ChatStyle{format.fontWeight() >= QFont::Bold, format.fontItalic(),
                     format.fontUnderline()};
}

// The middle of a character of the pane's text, in viewport coordinates.
QPoint pointAt(const ChatPane& pane, int position) {
    QTextCursor cursor(pane.document());
    cursor.setPosition(position);
    const QRect before = pane.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = pane.cursorRect(cursor);
    // x is halfway between the left edges of the cursor rectangles before and after the character,
    // so the point lands inside that character and not on a boundary with its neighbour.
    return QPoint((before.left() + after.left()) / 2, before.center().y());
}

} // namespace

class tst_ChatPane : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressesBecomeLinks();
    void prefixAndMessageStyles_data();
    void prefixAndMessageStyles();
    void rightClickCopiesLink_data();
    void rightClickCopiesLink();
    void paneMenuCopiesAndSelects();
    void frozenPaneStaysWhereItIs();
    void historyKeepsTheNewestLines();
    void historyOfLongLinesIsBoundedByItsText();
};

void tst_ChatPane::addressesBecomeLinks() {
    ChatPane pane;
    const QString text =
        u"[Bob]   see www.example.org/a?b=1, ann@host.com or MAILTO:bob@x.org. https://q.io"_s;
    // The earlier line makes the tested text the second block, so the checks run on the last block
    // rather than on the start of the document.
    pane.appendLine(line(u"first"_s));
    pane.appendLine(line(text));
    QCOMPARE(pane.toPlainText(), u"first\n"_s + text);

    QList<std::pair<QString, QString>> links;
    const QTextBlock block = pane.document()->lastBlock();
    // Walks the fragments of the last block. Linked fragments are collected in order, and every
    // other fragment must keep the line's colour.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isAnchor())
            links.append({fragment.text(), fragment.charFormat().anchorHref()});
        else
            QCOMPARE(fragment.charFormat().foreground().color(), QColor(200, 10, 30));
    }
    const QList<std::pair<QString, QString>> expected = {
        {u"www.example.org/a?b=1"_s, u"http://www.example.org/a?b=1"_s},
        {u"ann@host.com"_s, u"mailto:ann@host.com"_s},
        {u"MAILTO:bob@x.org"_s, u"MAILTO:bob@x.org"_s},
        {u"https://q.io"_s, u"https://q.io"_s},
    };
    // The order of the list must match the order in the text. An extra link or a missing one fails
    // the comparison.
    QCOMPARE(links, expected);
}

// Each row gives a message style and its prefix style. In every row the prefix is plain or only
// bold.
void tst_ChatPane::prefixAndMessageStyles_data() {
    QTest::addColumn<ChatStyle>("style");
    QTest::addColumn<ChatStyle>("prefixStyle");
    const ChatStyle plain{};
    const ChatStyle bold{true, false, false};
    QTest::newRow("/u") << ChatStyle{false, false, true} << plain;
    QTest::newRow("/i") << ChatStyle{false, true, false} << plain;
    QTest::newRow("/bu") << ChatStyle{true, false, true} << bold;
    QTest::newRow("/bi") << ChatStyle{true, true, false} << bold;
    QTest::newRow("/b: whole line bold") << bold << bold;
}

void tst_ChatPane::prefixAndMessageStyles() {
    QFETCH(ChatStyle, style);
    QFETCH(ChatStyle, prefixStyle);
    ChatPane pane;
    pane.appendLine(line(u"an earlier line"_s));
    const QString prefix = u"(09:00) [Bob]   "_s;
    // The prefix "(09:00) [Bob]   " is 16 characters: 7 for the time, a space, 5 for the nick and
    // three spaces.
    pane.appendLine(line(prefix + u"the message"_s, style, int(prefix.size()), prefixStyle));

    // The document position of the last block's first character. Every checked position is offset
    // from it.
    const int start = pane.document()->lastBlock().position();
    for (int i = 0; i < prefix.size(); ++i)
        QCOMPARE(styleOf(formatAt(pane, start + i)), prefixStyle);
    // QTextBlock::length counts the block separator, so the loop stops one short to cover only the
    // visible characters.
    for (int i = int(prefix.size()); i < pane.document()->lastBlock().length() - 1; ++i)
        QCOMPARE(styleOf(formatAt(pane, start + i)), style);
    // Styling the prefix must not change the line's colour.
    QCOMPARE(formatAt(pane, start).foreground().color(), QColor(200, 10, 30));
    // The earlier line is untouched.
    QCOMPARE(styleOf(formatAt(pane, 0)), ChatStyle{});
}

// Each row gives a link as typed and the text a right click must copy. A mailto: scheme is left
// out in either case.
void tst_ChatPane::rightClickCopiesLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("copied");
    QTest::newRow("web") << u"www.example.org/x"_s << u"www.example.org/x"_s;
    QTest::newRow("mail address") << u"ann@host.com"_s << u"ann@host.com"_s;
    QTest::newRow("mailto: left out") << u"mailto:bob@x.org"_s << u"bob@x.org"_s;
    QTest::newRow("MailTo: left out") << u"MailTo:bob@x.org"_s << u"bob@x.org"_s;
}

void tst_ChatPane::rightClickCopiesLink() {
    QFETCH(QString, link);
    QFETCH(QString, copied);
    ChatPane pane;
    // The pane is sized, shown and exposed so that cursorRect gives real viewport geometry for
    // pointAt and the mouse clicks.
    pane.resize(600, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString text = u"(09:00) [Bob]   look: "_s + link + u" now"_s;
    pane.appendLine(line(u"[Ann]   hello"_s));
    // 16 is the length of "(09:00) [Bob]   ", so the prefix is plain and the message underlined.
    pane.appendLine(line(text, ChatStyle{false, false, true}, 16, ChatStyle{}));
    QClipboard* clipboard = QApplication::clipboard();
    // A known clipboard text, so a clipboard left unchanged shows that nothing was copied.
    clipboard->setText(u"before"_s);

    const int lineStart = pane.document()->lastBlock().position();
    // indexOf finds the link's first occurrence. The text before it contains no copy of the link.
    const int linkStart = lineStart + int(text.indexOf(link));
    // Off a link nothing is copied.
    QVERIFY(!pane.copyLinkAt(pointAt(pane, lineStart + 2)));
    QCOMPARE(clipboard->text(), u"before"_s);

    // On its last character, in case the hit would only look to the right.
    QTest::mouseClick(pane.viewport(), Qt::RightButton, {},
                      pointAt(pane, linkStart + int(link.size()) - 1));
    // A right click on the last character still finds the link.
    QCOMPARE(clipboard->text(), copied);
    // The right click also selects the copied text in the pane.
    QCOMPARE(pane.textCursor().selectedText(), copied);
    // Resets the clipboard so the next click has to copy again to pass.
    clipboard->setText(u"before"_s);
    QTest::mouseClick(pane.viewport(), Qt::RightButton, {}, pointAt(pane, linkStart));
    QCOMPARE(clipboard->text(), copied);
}

void tst_ChatPane::paneMenuCopiesAndSelects() {
    ChatPane pane;
    pane.appendLine(line(u"one www.a.org"_s));
    pane.appendLine(line(u"two"_s));
    // createPaneMenu hands back a menu that the test owns; unique_ptr deletes it and each
    // replacement.
    std::unique_ptr<QMenu> menu(pane.createPaneMenu());
    QAction* copy = menu->findChild<QAction*>(u"ppCopy"_s);
    QAction* selectAll = menu->findChild<QAction*>(u"ppSelectAll"_s);
    QVERIFY(copy && selectAll);
    // The menu holds exactly these two actions, Copy first.
    QCOMPARE(menu->actions(), (QList<QAction*>{copy, selectAll}));
    // With nothing selected, Copy starts disabled.
    QVERIFY(!copy->isEnabled());

    selectAll->trigger();
    // QTextCursor::selectedText joins blocks with U+2029, the paragraph separator, not with a
    // newline.
    QCOMPARE(pane.textCursor().selectedText(), u"one www.a.org\u2029two"_s);
    // A new menu is built after the selection, and its Copy must now be enabled.
    menu.reset(pane.createPaneMenu());
    copy = menu->findChild<QAction*>(u"ppCopy"_s);
    QVERIFY(copy->isEnabled());
    QApplication::clipboard()->clear();
    copy->trigger();
    // On the clipboard the paragraph separator has become a newline.
    QCOMPARE(QApplication::clipboard()->text(), u"one www.a.org\ntwo"_s);
}

// With scrolling frozen new lines neither move the view nor the selection; unfreezing jumps to
// the last line, and while not frozen every line is followed, wherever the view was.
void tst_ChatPane::frozenPaneStaysWhereItIs() {
    ChatPane pane;
    // The small size makes 50 lines overflow, so the scroll bar has a range to test.
    pane.resize(300, 120);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    for (int i = 0; i < 50; ++i)
        pane.appendLine(line(u"line %1"_s.arg(i)));
    // Lets pending layout and scroll-bar updates run before the bar is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = pane.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    // Freezes scrolling. The selection and the view position set below must both survive the
    // appends.
    pane.setAutoScroll(false);
    QTextCursor selection(pane.document());
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    pane.setTextCursor(selection);
    bar->setValue(bar->maximum() / 2);
    const int frozenAt = bar->value();
    const int oldMaximum = bar->maximum();
    for (int i = 0; i < 20; ++i)
        pane.appendLine(line(u"more %1"_s.arg(i)));
    QCoreApplication::processEvents();
    // A larger maximum shows the appended lines grew the document beyond the view, so an unchanged
    // value is meaningful.
    QVERIFY(bar->maximum() > oldMaximum);
    QCOMPARE(bar->value(), frozenAt);
    QCOMPARE(pane.textCursor().selectedText(), u"line"_s);

    pane.setAutoScroll(true);
    // Unfreezing jumps to the bottom at once, with no event processing needed.
    QCOMPARE(bar->value(), bar->maximum());
    // Scrolls to the top first: while scrolling is not frozen, a new line must pull the view to
    // the bottom wherever it was.
    bar->setValue(0);
    pane.appendLine(line(u"last"_s));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
}

void tst_ChatPane::historyKeepsTheNewestLines() {
    ChatPane pane;
    // Keeps at most three lines.
    pane.setHistoryLimit(3);
    for (int i = 1; i <= 5; ++i)
        pane.appendLine(line(u"[Bob]   line %1"_s.arg(i), ChatStyle{true, false, false}, 8));
    QCOMPARE(pane.toPlainText(), u"[Bob]   line 3\n[Bob]   line 4\n[Bob]   line 5"_s);
    // The lines kept keep their styles.
    QCOMPARE(styleOf(formatAt(pane, 9)), (ChatStyle{true, false, false}));
    QCOMPARE(formatAt(pane, 9).foreground().color(), QColor(200, 10, 30));

    // A larger limit lets a tenth more lines wait and then drops them together.
    pane.setHistoryLimit(20);
    for (int i = 6; i <= 24; ++i)
        pane.appendLine(line(u"line %1"_s.arg(i)));
    QCOMPARE(pane.document()->blockCount(), 22);
    QVERIFY(pane.toPlainText().startsWith(u"[Bob]   line 3\n"_s));
    pane.appendLine(line(u"line 25"_s));
    QCOMPARE(pane.document()->blockCount(), 20);
    QVERIFY(pane.toPlainText().startsWith(u"line 6\n"_s));
    QVERIFY(pane.toPlainText().endsWith(u"line 25"_s));

    // A limit of 0 trims nothing: 20 blocks plus 5 make 25.
    pane.setHistoryLimit(0);
    for (int i = 26; i <= 30; ++i)
        pane.appendLine(line(u"line %1"_s.arg(i)));
    QCOMPARE(pane.document()->blockCount(), 25);
}

void tst_ChatPane::historyOfLongLinesIsBoundedByItsText() {
    ChatPane pane;
    // The line limit is far above the 120 lines appended, so only the character bound can trim.
    pane.setHistoryLimit(10000);
    // 60,000-character lines, as the largest frame carries: far fewer than 10,000 fit the bound.
    const int length = 60000;
    for (int i = 0; i < 120; ++i)
        pane.appendLine(line(u"%1 "_s.arg(i, 3, 10, QChar(u'0')) + QString(length, u'x')));
    const int characters = pane.document()->characterCount();
    // The upper bound allows a tenth over HistoryCharacters, the same slack the line limit gets.
    // On failure the count is printed.
    QVERIFY2(characters <= ChatPane::HistoryCharacters + ChatPane::HistoryCharacters / 10,
             qPrintable(QString::number(characters)));
    // The lower bound lets the text fall short of HistoryCharacters by at most one line's length.
    QVERIFY(characters >= ChatPane::HistoryCharacters - length);
    QVERIFY(pane.document()->lastBlock().text().startsWith(u"119 "_s));
    // A pane that keeps everything keeps long lines too.
    ChatPane all;
    for (int i = 0; i < 80; ++i)
        all.appendLine(line(QString(length, u'y')));
    QCOMPARE(all.document()->blockCount(), 80);
}

// Generates the main function that creates the application and runs each private slot as a test.
QTEST_MAIN(tst_ChatPane)
#include "tst_chatpane.moc"
