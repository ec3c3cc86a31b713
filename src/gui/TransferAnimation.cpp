/*
 * Draws two folders and, while its timer runs, a sheet of paper moving between them along an arc.
 * The timer steps m_frame through FrameCount positions and repaints. paintEvent turns the current
 * frame into the sheet's position, so the whole animation is computed and no frames are stored.
 */
#include "TransferAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace mx {
namespace {

void drawFolder(QPainter& p, const QRectF& r) {
    QPainterPath tab;
    tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(235, 190, 70));
    p.drawPath(tab);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82),
                      2, 2);
}

void drawSheet(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 140, 200), 1));
    for (int line = 1; line <= 3; ++line) {
        const qreal y = r.top() + r.height() * line / 4.5;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

} // namespace

TransferAnimation::TransferAnimation(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    // At 70 ms per frame, the 16 frames make one pass in about 1.1 seconds and then wrap back to
    // the left folder.
    m_timer->setInterval(70);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % FrameCount;
        update();
    });
    setMinimumSize(272, 60);
}

void TransferAnimation::setRunning(bool running) {
    // Calling with the current state does nothing, so a running animation is not restarted.
    if (running == m_timer->isActive())
        return;
    if (running) {
        m_timer->start();
    } else {
        m_timer->stop();
        // Stopping returns to the first frame, so the next run starts from the left folder.
        m_frame = 0;
    }
    update();
}

bool TransferAnimation::isRunning() const {
    return m_timer->isActive();
}

void TransferAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything scales with the height: at 60 pixels the folders are 42 high, 54.6 wide and 9
    // from the top.
    const qreal h = height() * 0.7;
    const qreal folderWidth = h * 1.3;
    const qreal top = (height() - h) / 2;
    const QRectF from(8, top, folderWidth, h);
    const QRectF to(width() - 8 - folderWidth, top, folderWidth, h);
    drawFolder(p, from);
    drawFolder(p, to);
    if (!m_timer->isActive())
        return;
    // The sheet rises out of the left folder, arcs over and sinks into the right one.
    const qreal t = qreal(m_frame) / (FrameCount - 1);
    const qreal sheetW = h * 0.5, sheetH = h * 0.65;
    const qreal x = from.center().x() + (to.center().x() - from.center().x()) * t - sheetW / 2;
    const qreal arc = 4 * t * (1 - t); // 0 at the ends, 1 in the middle
    // At the ends the sheet's top sits at top + 0.2h, and at the arc's peak it rises by top +
    // 0.15h, e.g. from 17.4 to 2.1 at a height of 60.
    const qreal y = top + h * 0.2 - arc * (top + h * 0.15);
    drawSheet(p, QRectF(x, y, sheetW, sheetH));
}

} // namespace mx
