#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace mx {

// The top-left corner that puts frame inside available, moving it as little as possible; a frame
// larger than available keeps its top-left corner on it.
QPoint keptInside(const QRect& frame, const QRect& available);
// Moves a window back onto the screen it is on (the screen under its centre, else its own).
void keepOnScreen(QWidget* window);

} // namespace mx
