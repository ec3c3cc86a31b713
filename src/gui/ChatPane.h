#pragma once

#include "chat/ChatStyle.h"

#include <QTextBrowser>

class QMenu;

namespace mx {

// A read-only chat pane: lines in their colour and style, web and mail addresses clickable.
// A right click on an address selects it and copies it; elsewhere it opens Copy/Select all and,
// when the owner gives it a text, Find.
class ChatPane : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChatPane(QWidget* parent = nullptr);

    void appendLine(const ChatLine& line);
    // Keeps at least this many of the newest lines and at most a tenth more: the oldest go in
    // batches. 0 keeps all. A bounded pane also keeps no more than HistoryCharacters of text
    // (a tenth more before the oldest go), however long its lines are.
    void setHistoryLimit(int lines);
    static constexpr int HistoryCharacters = 4 * 1024 * 1024;

    // On: every new line scrolls the pane to its end. Off (frozen): the view and the selection
    // stay where they are while lines arrive.
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool on);

    // Selects the link at a viewport position (a "mailto:" in front left out) and copies it to
    // the clipboard. False when there is no link there.
    bool copyLinkAt(const QPoint& viewportPos);
    // The words of the pane's menu, from the language file; an empty find leaves Find out.
    struct MenuTexts {
        QString copy;
        QString selectAll;
        QString find;
    };
    void setMenuTexts(const MenuTexts& texts) { m_menuTexts = texts; }
    // The pane's own menu: Copy (only with a selection), Select all and Find. The caller owns it.
    QMenu* createPaneMenu(QWidget* parent = nullptr);

Q_SIGNALS:
    // The menu's Find entry.
    void findRequested();
    void autoScrollChanged(bool on);
    // A left click on a link; the owner decides whether and how it opens.
    void linkClicked(const QString& link);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scrollToEndSoon();
    void dropOldLines();
    int m_historyLimit = 0;
    // A scroll to the last line is queued for the next turn of the event loop.
    bool m_scrollPending = false;
    bool m_autoScroll = true;
    MenuTexts m_menuTexts;
};

} // namespace mx
