/*
 * Draws every user-list icon in code on a 16-unit grid scaled to the requested edge. drawIcon
 * picks by index either a table entry, a base glyph with optional "ignores me" and unread badges,
 * or one of the standalone pictures. UserIconImage checks the index and size, prepares a
 * transparent image and the painter, and calls drawIcon. UserIcon wraps the result as a pixmap,
 * and UserIconStrip lays all IconCount icons side by side. Colours come from fixed Tone pairs of a
 * fill and a darker rim.
 */
#include "UserIcons.h"

#include "room/UserStatus.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace mx {

namespace {

// One palette for the whole strip: a fill, a darker rim of the same hue.
struct Tone {
    // Body colour of a disc or shape.
    QColor fill;
    // Outline colour drawn around it.
    QColor rim;
};

const Tone Green{QColor(0x3f, 0xb9, 0x50), QColor(0x1a, 0x7f, 0x37)};
const Tone Amber{QColor(0xf2, 0xa5, 0x16), QColor(0xa8, 0x6b, 0x00)};
const Tone Blue{QColor(0x3b, 0x82, 0xf6), QColor(0x1d, 0x4e, 0xd8)};
const Tone Grey{QColor(0x9a, 0xa0, 0xa6), QColor(0x5f, 0x63, 0x68)};
const Tone DimAmber{QColor(0xc4, 0xa8, 0x78), QColor(0x80, 0x6a, 0x45)};
const Tone Red{QColor(0xe5, 0x48, 0x4d), QColor(0x9b, 0x1c, 0x1f)};
const Tone Purple{QColor(0x8b, 0x5c, 0xf6), QColor(0x5b, 0x21, 0xb6)};
const Tone Teal{QColor(0x14, 0xb8, 0xa6), QColor(0x0f, 0x76, 0x6e)};
const Tone Slate{QColor(0x64, 0x74, 0x8b), QColor(0x33, 0x41, 0x55)};
const QColor Paper(0xff, 0xff, 0xff);
const QColor Ink(0x37, 0x41, 0x51);

enum class Glyph { Available, Away, Typing, Ignored, IgnoredAway };

void drawDisc(QPainter& p, const Tone& tone, QPointF centre = {8, 8}, qreal radius = 6.5) {
    QRadialGradient shade(centre - QPointF(radius / 2.5, radius / 2.5), radius * 1.6);
    shade.setColorAt(0, tone.fill.lighter(135));
    shade.setColorAt(0.55, tone.fill);
    shade.setColorAt(1, tone.fill.darker(115));
    p.setPen(QPen(tone.rim, 1));
    p.setBrush(shade);
    p.drawEllipse(centre, radius, radius);
}

void drawClockHands(QPainter& p) {
    // Two white hands from the centre, one straight up, one to the lower right.
    p.setPen(QPen(Paper, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

void drawSlash(QPainter& p) {
    // A white stroke from lower left to upper right across the disc, reaching 3.2 units either
    // side of the centre.
    p.setPen(QPen(Paper, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.8, 11.2), QPointF(11.2, 4.8));
}

void drawBubble(QPainter& p) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 3, 3);
    QPainterPath tail;
    tail.moveTo(3.5, 10);
    tail.lineTo(3, 14.5);
    tail.lineTo(7.5, 11);
    tail.closeSubpath();
    p.setPen(QPen(Blue.rim, 1));
    p.setBrush(Blue.fill);
    // The tail is united with the body so the outline is drawn as one shape, without a seam where
    // they meet.
    p.drawPath(bubble.united(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(Paper);
    // Three white dots, 3.2 units apart, across the bubble's middle.
    for (qreal x : {4.8, 8.0, 11.2})
        p.drawEllipse(QPointF(x, 7), 1.2, 1.2);
}

void drawGlyph(QPainter& p, Glyph glyph) {
    switch (glyph) {
    case Glyph::Available:
        drawDisc(p, Green);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        // A translucent white spot at the upper left adds a highlight to the green disc.
        p.drawEllipse(QPointF(6, 5.8), 1.8, 1.4);
        break;
    case Glyph::Away:
        drawDisc(p, Amber);
        drawClockHands(p);
        break;
    case Glyph::Typing:
        // The typing glyph has no disc; the bubble takes the whole cell.
        drawBubble(p);
        break;
    case Glyph::Ignored:
        drawDisc(p, Grey);
        drawSlash(p);
        break;
    case Glyph::IgnoredAway:
        drawDisc(p, DimAmber);
        drawSlash(p);
        break;
    }
}

// "That user ignores me": a small red no-entry sign in the top right corner.
void drawIgnoresMeMark(QPainter& p) {
    const QPointF centre(12.5, 3.5);
    // The white outline keeps the badge apart from the glyph it overlaps.
    p.setPen(QPen(Paper, 1));
    p.setBrush(Red.fill);
    p.drawEllipse(centre, 3.2, 3.2);
    p.setPen(QPen(Paper, 1.4, Qt::SolidLine, Qt::FlatCap));
    // A flat horizontal bar across the red disc makes the no-entry sign.
    p.drawLine(centre - QPointF(1.7, 0), centre + QPointF(1.7, 0));
}

// Unread private message: a small envelope in the bottom right corner.
void drawEnvelope(QPainter& p, QRectF box = QRectF(7.5, 9.5, 8, 6)) {
    // The default box reaches (15.5, 15.5), just inside the 16-unit cell, covering the glyph's
    // lower right.
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    // The flap runs from both top corners to half a unit below the box's centre, (11.5, 13) for
    // the default box.
    p.drawPolyline(QPolygonF{box.topLeft(), QPointF(box.center().x(), box.center().y() + 0.5),
                             box.topRight()});
}

void drawPencil(QPainter& p) {
    // Drawn lying along the diagonal, then turned.
    p.save();
    p.translate(8, 8);
    // Turning -45 degrees about the centre points the body's +x end, with the tip, towards the
    // upper right.
    p.rotate(-45);
    const QRectF body(-5, -2, 8, 4);
    p.setPen(QPen(Amber.rim, 1));
    p.setBrush(Amber.fill);
    p.drawRect(body);
    p.setBrush(Red.fill);
    p.setPen(QPen(Red.rim, 1));
    p.drawRect(QRectF(-7, -2, 2, 4));
    QPolygonF tip{QPointF(3, -2), QPointF(6.5, 0), QPointF(3, 2)};
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(0xf5, 0xde, 0xb3));
    p.drawPolygon(tip);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawPolygon(QPolygonF{QPointF(5.3, -0.7), QPointF(6.5, 0), QPointF(5.3, 0.7)});
    p.restore();
    // The line being written.
    p.setPen(QPen(Blue.fill, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 14.5), QPointF(9, 14.5));
}

void drawAbsent(QPainter& p) {
    // A hollow grey ring, no fill: the user is not in the room.
    p.setPen(QPen(Grey.fill, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
}

void drawServer(QPainter& p) {
    const QRectF tower(3.5, 1.5, 9, 13);
    QLinearGradient metal(tower.topLeft(), tower.topRight());
    metal.setColorAt(0, Slate.fill.lighter(150));
    metal.setColorAt(1, Slate.fill.lighter(110));
    p.setPen(QPen(Slate.rim, 1));
    p.setBrush(metal);
    p.drawRoundedRect(tower, 1.5, 1.5);
    // Three rows of a dark slot line with a green light to its right, at y 4.5, 8 and 11.5.
    for (qreal y : {4.5, 8.0, 11.5}) {
        p.setPen(QPen(Slate.rim.darker(130), 1.2));
        p.drawLine(QPointF(5.5, y), QPointF(8.8, y));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4a, 0xde, 0x80));
        p.drawEllipse(QPointF(10.6, y), 0.9, 0.9);
    }
}

// The status icons 0..13 are a base glyph with up to two badges.
struct StatusLook {
    Glyph glyph;
    bool ignoresMe;
    bool unread;
};

void drawIcon(QPainter& p, int index) {
    // The table's row is the icon index: 0-4 bare glyphs, 5-7 with the "ignores me" badge, 8-10
    // with the envelope, 11-13 with both. Index 12, for example, is Away with both badges.
    static const StatusLook looks[] = {
        {Glyph::Available, false, false},   {Glyph::Away, false, false},
        {Glyph::Typing, false, false},      {Glyph::Ignored, false, false},
        {Glyph::IgnoredAway, false, false}, {Glyph::Available, true, false},
        {Glyph::Away, true, false},         {Glyph::Typing, true, false},
        {Glyph::Available, false, true},    {Glyph::Away, false, true},
        {Glyph::Typing, false, true},       {Glyph::Available, true, true},
        {Glyph::Away, true, true},          {Glyph::Typing, true, true},
    };
    // drawIcon is only called from UserIconImage, after IsValidIcon has accepted the index.
    if (index < int(std::size(looks))) {
        const StatusLook& look = looks[index];
        drawGlyph(p, look.glyph);
        if (look.ignoresMe)
            drawIgnoresMeMark(p);
        if (look.unread)
            drawEnvelope(p);
        return;
    }
    switch (index) {
    case IconPrivTyping:
        drawPencil(p);
        break;
    case IconNotInRoom:
        drawAbsent(p);
        break;
    case 16:
        drawDisc(p, Blue);
        break;
    case 17:
        drawDisc(p, Purple);
        break;
    case 18:
        drawDisc(p, Teal);
        break;
    case 19:
        drawDisc(p, Slate);
        break;
    case IconRelayServer:
        drawServer(p);
        break;
    // An index handled nowhere draws nothing, which leaves a fully transparent image.
    default:
        break;
    }
}

} // namespace

QImage UserIconImage(int index, int size) {
    if (!IsValidIcon(index) || size < 1)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Size 32 doubles every shape; size 24 makes each unit 1.5 pixels.
    painter.scale(size / 16.0, size / 16.0);
    drawIcon(painter, index);
    return image;
}

QPixmap UserIcon(int index, int size) {
    // A null image from a refused index or size gives a null pixmap.
    return QPixmap::fromImage(UserIconImage(index, size));
}

QImage UserIconStrip(int size) {
    if (size < 1)
        return {};
    // Icon i sits at x = i * size: at size 16, icon 3 starts at pixel 48.
    QImage strip(size * IconCount, size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int index = 0; index < IconCount; ++index)
        painter.drawImage(index * size, 0, UserIconImage(index, size));
    return strip;
}

} // namespace mx
