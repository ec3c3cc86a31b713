/*
 * Paints the tray icon on a 32-unit grid scaled to the requested edge. It is a rounded speech
 * bubble with a tail and three white dots, blue for index 0 and grey for index 1, and index 1 adds
 * a red disc with a white rim at the upper right.
 */
#include "TrayImages.h"

#include <QPainter>
#include <QPainterPath>

namespace mx {

QImage TrayIconImage(int index, int size) {
    if ((index != 0 && index != 1) || size < 1)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling keeps every coordinate below in 32-unit terms: size 16 halves each shape, size 64
    // doubles it.
    painter.scale(size / 32.0, size / 32.0);

    // A speech bubble with a tail at the lower left.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 4, 28, 19), 7, 7);
    QPainterPath tail;
    tail.moveTo(7, 20);
    tail.lineTo(5, 29);
    tail.lineTo(15, 21);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    const QColor fill = index == 0 ? QColor(40, 110, 200) : QColor(150, 150, 150);
    painter.setPen(QPen(fill.darker(150), 1.5));
    painter.setBrush(fill);
    painter.drawPath(bubble);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int dot = 0; dot < 3; ++dot)
        painter.drawEllipse(QPointF(10 + dot * 6, 13.5), 2.2, 2.2);

    if (index == 1) {
        // The event mark: a red disc in the upper right corner.
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor(220, 40, 30));
        painter.drawEllipse(QPointF(25, 8), 6, 6);
    }
    return image;
}

} // namespace mx
