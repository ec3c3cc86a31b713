/*
 * A modeless dialog that searches the plain text of one target ChatPane at a time. openOrFindAgain
 * either repeats the last search while the dialog is hidden or opens the dialog beside the pane's
 * window. findNext gets its start from TextSearch::startPosition and marks a hit through foundAt.
 * When nothing is found, it asks through the front end whether to search again. Show and hide
 * events keep m_shown current, and each show resets m_findPos to -1.
 */
#include "FindDialog.h"

#include "ChatPane.h"
#include "ScreenFit.h"
#include "common/ProductName.h"
#include "shell/MXSession.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

namespace mx {

FindDialog::FindDialog(MXSession& session, QWidget* parent) : QDialog(parent), m_session(session) {
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(452, 0));
    setModal(false);
    m_what = new QLineEdit;
    m_matchCase = new QCheckBox(lng.LngToStr0(455, 0));
    m_wholeWord = new QCheckBox(lng.LngToStr0(456, 0));
    m_up = new QRadioButton(lng.LngToStr0(458, 0));
    m_down = new QRadioButton(lng.LngToStr0(459, 0));
    m_down->setChecked(true);
    auto* direction = new QGroupBox(lng.LngToStr0(457, 0));
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    auto* next = new QPushButton(lng.LngToStr0(454, 0));
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &FindDialog::findNext);
    auto* close = new QPushButton(lng.LngToStr0(27, 0));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Find next stays disabled while the field is empty, matching findNext's early return on an
    // empty search.
    connect(m_what, &QLineEdit::textChanged, next,
            [next](const QString& text) { next->setEnabled(!text.isEmpty()); });
    next->setEnabled(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(lng.LngToStr0(453, 0)), 0, 0);
    grid->addWidget(m_what, 0, 1);
    grid->addWidget(next, 0, 2);
    grid->addWidget(m_matchCase, 1, 0, 1, 2);
    grid->addWidget(close, 1, 2);
    grid->addWidget(m_wholeWord, 2, 0, 1, 2);
    grid->addWidget(direction, 3, 0, 1, 2);
}

QString FindDialog::searchText() const {
    return m_what->text();
}

void FindDialog::setOptions(bool down, bool matchCase, bool wholeWord) {
    (down ? m_down : m_up)->setChecked(true);
    m_matchCase->setChecked(matchCase);
    m_wholeWord->setChecked(wholeWord);
}

TextSearch FindDialog::search() const {
    return {m_what->text(), m_down->isChecked(), m_matchCase->isChecked(),
            m_wholeWord->isChecked()};
}

void FindDialog::openOrFindAgain(ChatPane* target, bool again) {
    // A repeated find goes straight on only for the same pane, with the dialog hidden and a text
    // to look for; otherwise the dialog opens.
    if (again && target == m_target && !m_shown && !m_what->text().isEmpty()) {
        findNext();
        return;
    }
    openFor(target);
}

void FindDialog::openFor(ChatPane* target) {
    if (target != m_target) {
        // Serving another pane: close there first, so its selection stops showing.
        if (isVisible())
            close();
        m_target = target;
    }
    if (!isVisible())
        placeBeside(target->window());
    show();
    raise();
    activateWindow();
    m_what->setFocus();
    m_what->selectAll();
}

void FindDialog::showEvent(QShowEvent* event) {
    m_shown = true;
    // Each showing forgets the stored search position, as the answer to the search-again question
    // does before searching again.
    m_findPos = -1;
    QDialog::showEvent(event);
}

void FindDialog::hideEvent(QHideEvent* event) {
    m_shown = false;
    QDialog::hideEvent(event);
}

void FindDialog::findNext() {
    ChatPane* pane = m_target;
    const TextSearch s = search();
    if (!pane || s.what.isEmpty())
        return;
    const QString text = pane->document()->toPlainText();
    const QTextCursor cursor = pane->textCursor();
    // The stored position, the pane's selection and the text length give the start; the result is
    // stored for the next call.
    m_findPos = s.startPosition(m_findPos, cursor.selectionStart(), cursor.selectionEnd(),
                                int(text.size()));
    const int at = s.FindTextPos(text, m_findPos);
    if (at >= 0) {
        foundAt(at, int(s.what.size()));
        return;
    }
    // Not found: offer to go round; the answer comes later, the dialog stays usable.
    m_session.frontEnd().ask(
        Question{ProductName(), m_session.language().LngToStr0(153, 0)},
        [self = QPointer<FindDialog>(this), pane = QPointer<ChatPane>(pane)](bool yes) {
            // The answer may come after the dialog, the pane or the target has changed; the
            // guarded pointers and the target check drop it then.
            if (!yes || !self || !pane || self->m_target != pane)
                return;
            self->m_findPos = -1;
            self->findNext();
        });
}

void FindDialog::placeBeside(const QWidget* window) {
    adjustSize();
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect searched = window->frameGeometry();
    // Taken at least as large as the size hint, so the placement uses no smaller size than the
    // dialog will show.
    const QSize frame = frameGeometry().size().expandedTo(sizeHint());
    constexpr int Gap = 8;
    // Right of the window with an 8-pixel gap, else left of it. E.g. a frame ending at x 999 puts
    // a 300-wide dialog at 1008. That would end at 1308, past a 1280-wide screen, so the dialog
    // goes to the window's left edge minus 308.
    QPoint corner(searched.right() + 1 + Gap, searched.top());
    if (corner.x() + frame.width() > available.right() + 1)
        corner.setX(searched.left() - Gap - frame.width());
    move(keptInside(QRect(corner, frame), available));
}

void FindDialog::uncover(ChatPane* pane) {
    if (!isVisible())
        return;
    const QRect match(pane->viewport()->mapToGlobal(pane->cursorRect().topLeft()),
                      pane->cursorRect().size());
    const QRect frame = frameGeometry();
    // Moves only when the dialog covers the match grown by 4 pixels on each side.
    if (!frame.intersects(match.adjusted(-4, -4, 4, 4)))
        return;
    QScreen* screen = pane->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Above the match when it fits there, else below it.
    QPoint corner(frame.left(), match.top() - 8 - frame.height());
    if (corner.y() < available.top())
        corner.setY(match.bottom() + 8);
    move(keptInside(QRect(corner, frame.size()), available));
}

void FindDialog::foundAt(int position, int length) {
    ChatPane* pane = m_target;
    // New lines must not carry the match away: the pane stops following them.
    if (pane->autoScroll())
        pane->setAutoScroll(false);
    QTextCursor cursor(pane->document());
    // The match becomes the pane's selection, whose start and end the next findNext passes to
    // startPosition.
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);
    pane->ensureCursorVisible();
    uncover(pane);
    // Focus goes back to the pane only for a search run while the dialog is hidden, so typing in
    // an open dialog is not interrupted.
    if (pane->window()->isVisible() && !m_shown)
        pane->setFocus();
}

} // namespace mx
