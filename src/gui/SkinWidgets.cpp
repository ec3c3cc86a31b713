/*
 * Provides the skinned widgets and helpers the windows are built from. SkinImage stretches a
 * picture to its size, and SkinButton emits clicked on a left release inside it. TitleDrag moves a
 * window while its title area is dragged. stretchKeepingLeft widens a picture while keeping its
 * left part's proportions, and applyColourKey builds a window mask from a key colour.
 */
#include "SkinWidgets.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace mx {

SkinImage::SkinImage(QWidget* parent) : QLabel(parent) {
    // The pixmap is stretched to the label, so resizing a window needs only new geometry, not new
    // pictures.
    setScaledContents(true);
}

void SkinImage::setPicture(const QImage& picture) {
    setPixmap(QPixmap::fromImage(picture));
}

SkinButton::SkinButton(QWidget* parent) : SkinImage(parent) {
    setCursor(Qt::PointingHandCursor);
}

void SkinButton::setPictures(const QImage& up, const QImage& down) {
    // Only stores the pictures; nothing is shown until showUp or showDown is called.
    m_up = up;
    m_down = down;
}

void SkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    showDown();
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    showUp();
    // A press that is dragged off the button and released outside it gives no click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

TitleDrag::TitleDrag(QWidget* window) : QObject(window), m_window(window) {}

bool TitleDrag::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Every press is consumed, but only a left press starts a drag.
        m_dragStart = mouse->globalPosition().toPoint();
        if (mouse->button() == Qt::LeftButton)
            m_dragging = true;
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Moves the window by the change in global position, then measures from the new point:
            // going from 100,100 to 105,98 moves the window by 5,-2.
            m_window->move(m_window->pos() + now - m_dragStart);
            m_dragStart = now;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        break;
    default:
        break;
    }
    // Moves while not dragging, releases and all other events go on to the base filter.
    return QObject::eventFilter(watched, event);
}

QImage stretchKeepingLeft(const QImage& picture, const QSize& size, int keptLeft) {
    // A null picture, an empty target, or a picture already at the target size is returned
    // unchanged.
    if (picture.isNull() || size.isEmpty() || picture.size() == size)
        return picture;
    const double heightScale = double(size.height()) / picture.height();
    const int keptSource = qBound(0, keptLeft, picture.width());
    const int keptTarget = int(keptSource * heightScale + 0.5);
    // The split stretch applies only when the width grows more than the height; otherwise the
    // whole picture is scaled plainly.
    const bool widened = double(size.width()) / picture.width() > heightScale;
    if (!widened || keptSource == 0 || keptSource == picture.width())
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage result(size, picture.format());
    QPainter painter(&result);
    // Example: a 500 x 26 bar drawn at 800 x 26 with keptLeft 133 has a height scale of 1. Columns
    // 0..132 are copied as they are, and the remaining 367 are stretched over 667.
    painter.drawImage(QRect(0, 0, keptTarget, size.height()), picture,
                      QRect(0, 0, keptSource, picture.height()));
    painter.drawImage(QRect(keptTarget, 0, size.width() - keptTarget, size.height()), picture,
                      QRect(keptSource, 0, picture.width() - keptSource, picture.height()));
    return result;
}

void applyColourKey(QWidget* window, bool on, const QColor& colour,
                    const QList<QPair<QImage, QRect>>& pictures) {
    if (!on || window->size().isEmpty()) {
        window->clearMask();
        return;
    }
    // Painted without smoothing, so a scaled picture keeps its exact key colour.
    QImage face(window->size(), QImage::Format_RGB32);
    // The background is the key colour with red, green and blue inverted, so areas that no picture
    // covers never match the key.
    face.fill(QColor::fromRgb(colour.rgb() ^ 0xffffff));
    QPainter painter(&face);
    for (const auto& [picture, rect] : pictures) {
        if (!picture.isNull())
            painter.drawImage(rect, picture);
    }
    painter.end();
    // As a region, this bitmap leaves out exactly the key colour's pixels.
    const QImage mask = face.createMaskFromColor(colour.rgb(), Qt::MaskInColor);
    window->setMask(QBitmap::fromImage(mask));
}

} // namespace mx
