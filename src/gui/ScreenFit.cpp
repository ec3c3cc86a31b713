/*
 * Pulls windows back inside a screen's usable area with the least movement.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace mx {

QPoint keptInside(const QRect& frame, const QRect& available) {
    // For example, a frame at x 1900 and width 300 inside 0..1919 gives a limit of 1620, so x
    // becomes 1620. A wider frame gets the left edge.
    const int x = qMax(available.left(), qMin(frame.left(), available.right() - frame.width() + 1));
    const int y = qMax(available.top(), qMin(frame.top(), available.bottom() - frame.height() + 1));
    return {x, y};
}

void keepOnScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QPoint corner = keptInside(frame, screen->availableGeometry());
    // Moves by the difference, since pos() and frameGeometry() differ by the window frame.
    if (corner != frame.topLeft())
        window->move(window->pos() + corner - frame.topLeft());
}

} // namespace mx
