// Draws the skins that ship with the program: "default" and "compact". Run it after changing a
// picture or a layout here, then commit the files it wrote:
//     make-skins <repo>/data/skins
// Every picture is painted in code so the set can be redrawn at any time.

#include "gui/UserIcons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Symbol = std::function<void(QPainter&, const QColor&)>;

// One look: title bar, window body, buttons, text on them.
struct Palette {
    QColor titleTop, titleBottom;         // active title bar
    QColor titleOffTop, titleOffBottom;   // inactive title bar
    QColor titleText;                     // program name on the bar
    QColor bodyTop, bodyBottom, bodyLine; // window background and its frames
    QColor buttonTop, buttonBottom, buttonRim;
    QColor pressedTop, pressedBottom;
    QColor ink;    // symbols
    QColor accent; // "on" marks: mute slash, close cross
    QColor closeTop, closeBottom;
};

const Palette Slate{QColor(0x3d, 0x5a, 0x80), QColor(0x29, 0x3d, 0x5c), QColor(0x8a, 0x97, 0xa8),
                    QColor(0x74, 0x80, 0x91), QColor(0xf1, 0xf4, 0xf8), QColor(0xe9, 0xee, 0xf4),
                    QColor(0xd5, 0xdd, 0xe8), QColor(0xa9, 0xb6, 0xc8), QColor(0xfb, 0xfc, 0xfe),
                    QColor(0xdc, 0xe3, 0xec), QColor(0x98, 0xa8, 0xbd), QColor(0xc3, 0xcf, 0xde),
                    QColor(0xae, 0xbd, 0xd0), QColor(0x2c, 0x44, 0x66), QColor(0xe0, 0x7a, 0x5f),
                    QColor(0xe8, 0x8a, 0x70), QColor(0xc8, 0x5a, 0x40)};

const Palette Night{QColor(0x2f, 0x34, 0x3f), QColor(0x22, 0x26, 0x2e), QColor(0x4a, 0x4f, 0x59),
                    QColor(0x3c, 0x40, 0x48), QColor(0x8f, 0xd8, 0xcf), QColor(0x2b, 0x2f, 0x38),
                    QColor(0x21, 0x24, 0x2b), QColor(0x14, 0x16, 0x1a), QColor(0x3a, 0x40, 0x4c),
                    QColor(0x2e, 0x33, 0x3d), QColor(0x17, 0x19, 0x1e), QColor(0x1f, 0x6f, 0x66),
                    QColor(0x2a, 0x9d, 0x8f), QColor(0xd8, 0xe6, 0xe4), QColor(0xf4, 0xa2, 0x61),
                    QColor(0x4a, 0x4f, 0x59), QColor(0x9b, 0x3b, 0x3b)};

// Magenta marks the see-through corners of the compact skin.
const QColor Key(255, 0, 255);

QString g_root;
int g_written = 0;

// Builds the path as root/skin/file, creates any missing parent folders such as backgrounds/ or
// buttons_up/, and writes a BMP. On a failed write it prints the path and exits with status 1, so
// any pictures not yet drawn, including the whole compact skin if default fails, are never
// written.
void save(const QString& skin, const QString& file, const QImage& image) {
    const QString path = g_root + u'/' + skin + u'/' + file;
    QDir().mkpath(QFileInfo(path).path());
    // The painted images are RGB32 and are converted to 24-bit RGB888 before saving, so the
    // written BMP has no alpha channel; see-through areas depend on exact key colours instead.
    if (!image.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // Counts only pictures; the text files written by saveText are not counted.
    ++g_written;
}

// Writes the text file without creating folders, so the skin folder must already exist; both skin
// makers call save before saveText, and save creates it.
void saveText(const QString& skin, const QString& file, const QString& text) {
    QFile out(g_root + u'/' + skin + u'/' + file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
        std::exit(1);
    }
    QString crlf = text;
    // Every line break in the text is written as CRLF, so callers build their text with plain \n.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    out.write(crlf.toUtf8());
}

// Round caps and joins keep line ends soft. The width is in units of the 24-unit symbol box and is
// multiplied by the button's scale, so 2.2 becomes about 1.6 pixels on a 26-pixel button.
QPen inkPen(const QColor& c, qreal w = 2.2) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Symbols, drawn in a 24 x 24 box.
void symAbout(QPainter& p, const QColor& c) {
    // A ring of diameter 18 with a filled dot above a short rounded bar inside it.
    p.setPen(inkPen(c));
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(10.8, 6.8, 2.6, 2.6));
    p.drawRoundedRect(QRectF(10.9, 10.5, 2.4, 7.5), 1, 1);
}

void symOnTop(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c));
    p.drawLine(QPointF(5, 5), QPointF(19, 5));
    p.drawLine(QPointF(12, 9), QPointF(12, 20));
    // Arrowhead pointing up, its tip on the top end of the stem at (12, 9) so the two meet.
    p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 9), QPointF(17, 14)}));
}

void symAway(QPainter& p, const QColor& c) {
    QPainterPath moon;
    moon.addEllipse(QRectF(4, 4, 16, 16));
    QPainterPath bite;
    bite.addEllipse(QRectF(9, 1.5, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // A second circle, shifted right and up, is subtracted from a full disc, leaving a crescent
    // that opens toward the upper right.
    p.drawPath(moon.subtracted(bite));
    p.setPen(inkPen(c, 1.6));
    // These three strokes form a small Z in the lower right corner.
    p.drawLine(QPointF(16, 16), QPointF(20, 16));
    p.drawLine(QPointF(20, 16), QPointF(16, 20));
    p.drawLine(QPointF(16, 20), QPointF(20, 20));
}

// Shared by symSound and symMuted so the speaker sits in the same place on both faces of the mute
// button.
void speaker(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(7, 9), QPointF(12, 4.5), QPointF(12, 19.5),
                             QPointF(7, 15), QPointF(3, 15)}));
}

void symSound(QPainter& p, const QColor& c) {
    speaker(p, c);
    p.setPen(inkPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock. A
    // start of -60 with a span of 120 gives an arc from -60 to +60 degrees, a wave opening to the
    // right. The second, larger rectangle gives the outer wave.
    p.drawArc(QRectF(10, 8, 7, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(10, 4.5, 11, 15), -60 * 16, 120 * 16);
}

// The Symbol signature passes only one colour (the ink), so the accent is captured by value. The
// speaker uses the ink, and the cross uses the palette's accent.
Symbol symMuted(const QColor& accent) {
    return [accent](QPainter& p, const QColor& c) {
        speaker(p, c);
        p.setPen(inkPen(accent, 2.2));
        p.drawLine(QPointF(15, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(15, 15));
    };
}

// Three text lines with a down arrow and a baseline; this is the raised face of freezescrolling.
// symFrozen, with four lines and two pause bars, is its pressed face.
void symScroll(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 1.8));
    for (int y : {5, 9, 13})
        p.drawLine(QPointF(4, y), QPointF(12, y));
    p.setPen(inkPen(c));
    p.drawLine(QPointF(17, 4), QPointF(17, 19));
    p.drawPolyline(QPolygonF({QPointF(13.5, 15.5), QPointF(17, 19), QPointF(20.5, 15.5)}));
    p.drawLine(QPointF(4, 20), QPointF(20, 20));
}

void symFrozen(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 1.8));
    for (int y : {5, 9, 13, 17})
        p.drawLine(QPointF(4, y), QPointF(12, y));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(15, 6, 2.6, 12), 1, 1);
    p.drawRoundedRect(QRectF(19, 6, 2.6, 12), 1, 1);
}

void symSkin(QPainter& p, const QColor& c) {
    QPainterPath pal;
    pal.addEllipse(QRectF(3, 4, 18, 16));
    QPainterPath hole;
    hole.addEllipse(QRectF(13, 13, 5, 4.5));
    p.setPen(inkPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pal.subtracted(hole));
    p.setPen(Qt::NoPen);
    // These dot colours are fixed and do not come from the palette, so they look the same in both
    // skins.
    const QColor dots[] = {QColor(0xe0, 0x7a, 0x5f), QColor(0x81, 0xb2, 0x9a),
                           QColor(0xf2, 0xcc, 0x8f), QColor(0x5b, 0x8d, 0xd9)};
    // Centres of the four dots, matched by index to dots; both arrays have four entries, as the
    // loop count assumes.
    const QPointF at[] = {{8, 9}, {12.5, 7.5}, {16.5, 9.5}, {7.5, 14}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(at[i], 1.9, 1.9);
    }
}

void symPriv(QPainter& p, const QColor& c) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(3, 4, 18, 12), 4, 4);
    // The tail is an extra open subpath starting inside the bubble's lower edge.
    bubble.moveTo(7, 15);
    bubble.lineTo(6, 20);
    bubble.lineTo(12, 15.5);
    p.setPen(inkPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    // simplified() merges the tail with the rounded rectangle into one outline, so the stroke runs
    // around the combined shape.
    p.drawPath(bubble.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Three dots at x = 8, 12 and 16 on the bubble's middle line y = 10.
    for (int x : {8, 12, 16})
        p.drawEllipse(QPointF(x, 10), 1.3, 1.3);
}

// Builds a gear from eight rotated teeth plus a disc, merges them, then punches a centre hole.
// Everything is filled, not stroked.
void symOptions(QPainter& p, const QColor& c) {
    QPainterPath gear;
    const QPointF o(12, 12);
    for (int i = 0; i < 8; ++i) {
        // Each tooth is turned a further 45 degrees; for example, i = 2 gives pi/2, which puts the
        // tooth on the right side of the centre.
        const double a = i * M_PI / 4;
        QPainterPath tooth;
        // Relative to the centre, each tooth spans -10 to -5 vertically and is 4 units wide, so
        // tooth tips reach 10 units out and span the box from 2 to 22.
        tooth.addRect(QRectF(-2, -10, 4, 5));
        QTransform t;
        t.translate(o.x(), o.y());
        t.rotateRadians(a);
        gear.addPath(t.map(tooth));
    }
    // The disc's radius of 6.8 is larger than the teeth's inner end at 5, so every tooth base is
    // buried in the disc and the union has no gaps.
    gear.addEllipse(o, 6.8, 6.8);
    QPainterPath hole;
    hole.addEllipse(o, 2.8, 2.8);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Simplifying first turns the overlapping teeth and disc into one outline; the hole is then
    // subtracted from that single shape.
    p.drawPath(gear.simplified().subtracted(hole));
}

void symSession(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(7, 7), QPointF(17, 7));
    p.drawLine(QPointF(7, 7), QPointF(12, 17));
    p.drawLine(QPointF(17, 7), QPointF(12, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Filled dots of radius 3 cover the three corners where the connecting lines meet.
    for (QPointF at : {QPointF(6, 7), QPointF(18, 7), QPointF(12, 18)})
        p.drawEllipse(at, 3, 3);
}

void symIgnore(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    // The slash runs from lower left to upper right and ends inside the ring of radius 8.
    p.drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
}

void symUsers(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    QColor back = c;
    // The person at the back uses the ink at alpha 150 of 255 and is painted first, so the opaque
    // front figure overlaps it.
    back.setAlpha(150);
    p.setBrush(back);
    p.drawEllipse(QPointF(16, 8), 3.2, 3.2);
    // A chord from 0 to 180 degrees is the upper half of the ellipse; here it runs from y = 12
    // down to the ellipse's middle at y = 18, forming shoulders.
    p.drawChord(QRectF(10.5, 12, 11, 12), 0, 180 * 16);
    p.setBrush(c);
    p.drawEllipse(QPointF(9, 9), 3.6, 3.6);
    p.drawChord(QRectF(2.5, 13.5, 13, 13), 0, 180 * 16);
}

void symMinimize(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 3));
    p.drawLine(QPointF(6, 18), QPointF(18, 18));
}

void symClear(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5, 7), QPointF(19, 7));
    p.drawLine(QPointF(10, 7), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
    p.drawLine(QPointF(14, 4.5), QPointF(14, 7));
    // The open polyline draws the can's sides and bottom, slightly narrower at the base; the lines
    // above draw the lid and its handle.
    p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(8, 20), QPointF(16, 20), QPointF(17, 7)}));
    p.drawLine(QPointF(10.5, 10.5), QPointF(10.8, 17));
    p.drawLine(QPointF(13.5, 10.5), QPointF(13.2, 17));
}

void symClose(QPainter& p, const QColor& c) {
    p.setPen(inkPen(c, 2.6));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

// A rounded button face with its symbol; pressed faces are darker and the symbol sits one pixel
// lower.
// inset leaves a margin of the background colour (the default buttons overlap by two pixels).
QImage button(const Palette& pal, int w, int h, bool pressed, const Symbol& symbol,
              const QColor& back, bool closeStyle = false, int inset = 0) {
    // The image is first filled with the background colour, so the corners outside the rounded
    // face, and any inset margin, show that colour.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the one-pixel rim on pixel centres. For example, w = 40 with
    // inset 2 gives a face at (2.5, 2.5) with size 35 x 35.
    const QRectF face(inset + 0.5, inset + 0.5, w - 2 * inset - 1, h - 2 * inset - 1);
    // The gradient spans the full image height, not only the face.
    QLinearGradient g(0, 0, 0, h);
    if (closeStyle) {
        // A pressed close button starts from the raised button's bottom colour and ends on a
        // darker shade of it, so it reads as darker as a whole.
        g.setColorAt(0, pressed ? pal.closeBottom : pal.closeTop);
        g.setColorAt(1, pressed ? pal.closeBottom.darker(115) : pal.closeBottom);
    } else {
        g.setColorAt(0, pressed ? pal.pressedTop : pal.buttonTop);
        g.setColorAt(1, pressed ? pal.pressedBottom : pal.buttonBottom);
    }
    p.setBrush(g);
    p.setPen(QPen(closeStyle ? pal.closeBottom.darker(130) : pal.buttonRim, 1));
    // The corner radius follows the smaller side: 40 gives 8, 26 gives 5.2, and 18 gives 3.6.
    const qreal radius = std::min(w, h) / 5.0;
    p.drawRoundedRect(face, radius, radius);
    // The faint white highlight near the top is drawn only on raised normal buttons; it starts and
    // ends one radius in from the sides so it stays inside the rounded corners.
    if (!pressed && !closeStyle) {
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.drawLine(QPointF(inset + radius, inset + 1.5), QPointF(w - inset - radius, inset + 1.5));
    }
    // Normal symbols fill 24/36 of the inner size, while close symbols fill all of it. For
    // example, 40 with inset 2 gives scale 1.0 (a 24-pixel symbol), 26 gives about 0.72, and a
    // close button of 18 gives 0.75 (18 pixels).
    const qreal scale = (std::min(w, h) - 2 * inset) / (closeStyle ? 24.0 : 36.0);
    // Centres the scaled 24-unit box: for 40 at scale 1.0, (40 - 24) / 2 = 8. The one-pixel press
    // shift is applied before scaling, so it is one real pixel.
    p.translate((w - 24 * scale) / 2, (h - 24 * scale) / 2 + (pressed ? 1 : 0));
    p.scale(scale, scale);
    // Close symbols are always white; other symbols get the palette ink, and symMuted adds its
    // captured accent on top.
    symbol(p, closeStyle ? QColor(255, 255, 255) : pal.ink);
    return img;
}

QImage titleBar(const Palette& pal, int w, int h, bool active, bool withName, bool keyCorners) {
    QImage img(w, h, QImage::Format_RGB32);
    // With keyCorners, the pixels outside the rounded shape keep the exact key colour, which the
    // compact skin's form_transparent_color names.
    img.fill(keyCorners ? Key : pal.titleBottom);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, active ? pal.titleTop : pal.titleOffTop);
    g.setColorAt(1, active ? pal.titleBottom : pal.titleOffBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (keyCorners) {
        // Hard edges: the colour key needs exact pixels.
        QPainterPath shape;
        // The shape is 8 pixels taller than the image, so its bottom corners fall outside the
        // image; only the top two corners are rounded, and the bar joins the body below without a
        // gap.
        shape.addRoundedRect(QRectF(0, 0, w, h + 8), 7, 7);
        p.drawPath(shape);
    } else {
        p.drawRect(0, 0, w, h);
    }
    // Antialiasing is switched on only after the shape is drawn, so the highlight, logo and text
    // are smooth while the shape's edge stays hard.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, active ? 60 : 35), 1));
    // A faint line along the top edge, stronger on the active bar (alpha 60) than the inactive one
    // (alpha 35).
    p.drawLine(QPointF(6, 0.5), QPointF(w - 6, 0.5));
    if (withName) {
        // Logo: two overlapping speech bubbles, then the name.
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        // The logo is placed relative to the vertical middle: with h = 26, the first bubble spans
        // y 6 to 16 and the second y 10 to 20, overlapping it from x 14 to 21.
        p.drawRoundedRect(QRectF(8, h / 2.0 - 7, 13, 10), 3, 3);
        p.setBrush(active ? pal.titleText : pal.titleText.darker(130));
        p.drawRoundedRect(QRectF(14, h / 2.0 - 3, 13, 10), 3, 3);
        QFont f(QStringLiteral("DejaVu Sans"));
        // Text height is half the bar, but at least 9: 26 gives 13, and 22 gives 11.
        f.setPixelSize(std::max(9, h / 2));
        f.setBold(true);
        p.setFont(f);
        p.setPen(active ? pal.titleText : pal.titleText.darker(130));
        // The text box starts at x = 32, just right of the logo, which ends at 27.
        p.drawText(QRectF(32, 0, 100, h), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("MurMurax"));
    }
    return img;
}

// Window body with sunken frames around the text controls.
QImage body(const Palette& pal, int w, int h, const QList<QRect>& frames, bool keyCorners) {
    QImage img(w, h, QImage::Format_RGB32);
    // Like titleBar, the keyed body keeps exact key pixels outside its rounded shape.
    img.fill(keyCorners ? Key : pal.bodyBottom);
    QPainter p(&img);
    // Flat, so the buttons' margins melt into it.
    p.setPen(Qt::NoPen);
    p.setBrush(pal.bodyTop);
    if (keyCorners) {
        QPainterPath shape;
        // The shape starts 8 pixels above the image, so only the bottom corners are rounded,
        // mirroring the title bar's top corners.
        shape.addRoundedRect(QRectF(0, -8, w, h + 8), 7, 7);
        p.drawPath(shape);
    } else {
        p.drawRect(0, 0, w, h);
        // Frame lines on the left, right and bottom; there is no top line because the title bar
        // sits directly above.
        p.setPen(pal.bodyLine);
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        p.drawLine(0, h - 1, w - 1, h - 1);
    }
    // A stroked QRect covers x to x + width. For chat (12, 1, 366, 270), the first outline covers
    // columns 11 to 378 and the second covers 10 to 378. The lighter one is drawn second and
    // replaces the darker one on the shared right and bottom edges, so the darker line shows only
    // on the top and left.
    for (const QRect& r : frames) {
        p.setPen(pal.bodyLine);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        p.setPen(pal.bodyLine.lighter(115));
        p.drawRect(r.adjusted(-2, -2, 1, 1));
    }
    return img;
}

QImage dot(const QColor& fill, const QColor& back) {
    // An 11 x 11 status mark: a disc of diameter 8 with a darker rim on the given background.
    QImage img(11, 11, QImage::Format_RGB32);
    img.fill(back);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
    return img;
}

// The user-list icons on the strip's mask colour; soft edges are blended onto the list colour,
// since only the exact mask colour becomes see-through.
QImage iconStrip(const QColor& mask, const QColor& listColour) {
    // Converted to ARGB32 so each pixel's alpha can be read for the blend below.
    const QImage icons = mx::UserIconStrip(16).convertToFormat(QImage::Format_ARGB32);
    QImage strip(icons.size(), QImage::Format_RGB32);
    for (int y = 0; y < icons.height(); ++y) {
        for (int x = 0; x < icons.width(); ++x) {
            const QColor c = QColor::fromRgba(icons.pixel(x, y));
            // Pixels with alpha below 40 of 255 become the exact mask colour, so they turn
            // see-through.
            if (c.alpha() < 40) {
                strip.setPixel(x, y, mask.rgb());
                continue;
            }
            // Other pixels become opaque and are mixed with the list colour by their alpha. For
            // example, alpha 0.5, icon red 200 and list red 255 give int(227.5) = 227.
            const double a = c.alphaF();
            const QColor out(int(c.red() * a + listColour.red() * (1 - a)),
                             int(c.green() * a + listColour.green() * (1 - a)),
                             int(c.blue() * a + listColour.blue() * (1 - a)));
            strip.setPixel(x, y, out.rgb());
        }
    }
    return strip;
}

struct ButtonDef {
    // Used as the ini section name and as the prefix of that button's path keys.
    const char* section;
    // Base name of the button's bitmaps.
    const char* file;
    // Symbol for the raised face; down is for the pressed face. Only mute and freezescrolling use
    // a different symbol for each face.
    Symbol up;
    Symbol down;
};

// The order matters: makeDefault pairs entry i with row i of its 13-row position table, and
// makeCompact fills its grid in this order. There are 13 entries.
QList<ButtonDef> mainButtons(const Palette& pal) {
    return {{"aboutbutton", "about", symAbout, symAbout},
            {"alwaysontopbutton", "always_on_top", symOnTop, symOnTop},
            {"awaybutton", "away", symAway, symAway},
            {"mutebutton", "mute", symSound, symMuted(pal.accent)},
            {"freezescrollingbutton", "freezescrolling", symScroll, symFrozen},
            {"changeskinbutton", "changeskin", symSkin, symSkin},
            {"privautoshowbutton", "showpriv", symPriv, symPriv},
            {"optionsbutton", "options", symOptions, symOptions},
            {"sessionbutton", "session", symSession, symSession},
            {"ignorelistbutton", "ignore", symIgnore, symIgnore},
            {"advusersinfobutton", "users", symUsers, symUsers},
            {"minimizebutton", "minimize", symMinimize, symMinimize},
            {"clearbutton", "clear", symClear, symClear}};
}

// Writes three lines in blue, green, red order. For example, prefix "x" and the colour (10, 20,
// 30) give x_b=30, x_g=20 and x_r=10.
QString colourKeys(const QString& prefix, const QColor& c) {
    return QStringLiteral("%1_b=%2\n%1_g=%3\n%1_r=%4\n")
        .arg(prefix)
        .arg(c.blue())
        .arg(c.green())
        .arg(c.red());
}

// Paints the window as the program will show it, for the chooser's preview.
QImage preview(const QString& skin, const QImage& title, const QImage& main,
               const QList<QPair<QImage, QPoint>>& parts, const QList<QRect>& white,
               const QColor& textColour) {
    // The canvas stacks the title bar over the body at the body's width, on a grey fill.
    QImage full(main.width(), title.height() + main.height(), QImage::Format_RGB32);
    full.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&full);
    p.drawImage(0, 0, title);
    p.drawImage(0, title.height(), main);
    // Text-control rectangles are in body coordinates, so they are moved down by the title bar's
    // height and filled with the text colour.
    for (const QRect& r : white)
        p.fillRect(r.translated(0, title.height()), textColour);
    // Part positions are already in whole-window coordinates; callers add the title height
    // themselves.
    for (const auto& [img, at] : parts)
        p.drawImage(at, img);
    // The painter is ended before the image is scaled.
    p.end();
    Q_UNUSED(skin);
    // Half size: 500 x 344 becomes 250 x 172, and 440 x 322 becomes 220 x 161.
    return full.scaled(full.width() / 2, full.height() / 2, Qt::KeepAspectRatio,
                       Qt::SmoothTransformation);
}

void makeDefault() {
    const QString skin = QStringLiteral("default");
    const Palette& pal = Slate;
    // The body is filled flat with bodyTop, so buttons whose margins use this colour blend into
    // it.
    const QColor back = pal.bodyTop; // behind the rounded button corners
    // These rectangles are used for the body frames and the preview, and the same numbers are
    // typed again in the richedit, inputmemo and userlist sections below; both places must change
    // together.
    const QRect chat(12, 1, 366, 270), input(12, 284, 366, 22), users(381, 1, 111, 102);

    // A width of 500 matches the main width, and a height of 26 matches the titlebar height
    // written below and the offset added to button positions in the preview.
    const QImage titleOn = titleBar(pal, 500, 26, true, true, false);
    save(skin, QStringLiteral("backgrounds/titlebar_enabled.bmp"), titleOn);
    save(skin, QStringLiteral("backgrounds/titlebar_disabled.bmp"),
         titleBar(pal, 500, 26, false, true, false));
    const QImage main = body(pal, 500, 318, {chat, input, users}, false);
    save(skin, QStringLiteral("backgrounds/main.bmp"), main);
    save(skin, QStringLiteral("backgrounds/priv_titlebar.bmp"),
         titleBar(pal, 294, 26, true, false, false));
    // The two frames match the priv_richedit and priv_inputmemo rectangles in the ini.
    save(skin, QStringLiteral("backgrounds/priv.bmp"),
         body(pal, 294, 224, {QRect(8, 1, 278, 187), QRect(8, 194, 206, 24)}, false));

    // The close button sits on the title bar, so its corners use titleBottom; its size 18 matches
    // the closebutton width and height.
    const QImage closeUp = button(pal, 18, 18, false, symClose, pal.titleBottom, true);
    save(skin, QStringLiteral("buttons_up/close_up.bmp"), closeUp);
    save(skin, QStringLiteral("buttons_down/close_down.bmp"),
         button(pal, 18, 18, true, symClose, pal.titleBottom, true));

    // Left and top for each button in mainButtons order, also written to the ini. Columns step by
    // 38 while buttons are 40 wide, so neighbours overlap by 2 pixels, which is the inset margin
    // drawn in the background colour.
    static const int pos[13][2] = {{458, 113}, {382, 153}, {420, 153}, {458, 153}, {382, 193},
                                   {420, 193}, {458, 193}, {382, 233}, {420, 233}, {458, 233},
                                   {382, 273}, {420, 273}, {458, 273}};
    QList<QPair<QImage, QPoint>> parts;
    const QList<ButtonDef> defs = mainButtons(pal);
    for (int i = 0; i < defs.size(); ++i) {
        const QImage up = button(pal, 40, 40, false, defs[i].up, back, false, 2);
        save(skin, QStringLiteral("buttons_up/%1_up.bmp").arg(QLatin1String(defs[i].file)), up);
        save(skin, QStringLiteral("buttons_down/%1_down.bmp").arg(QLatin1String(defs[i].file)),
             button(pal, 40, 40, true, defs[i].down, back, false, 2));
        // Adding 26, the title bar's height, turns body coordinates into preview coordinates.
        parts.append({up, QPoint(pos[i][0], pos[i][1] + 26)});
    }
    save(skin, QStringLiteral("buttons_up/priv_freezescrolling_up.bmp"),
         button(pal, 25, 25, false, symScroll, back));
    save(skin, QStringLiteral("buttons_down/priv_freezescrolling_down.bmp"),
         button(pal, 25, 25, true, symFrozen, back));
    save(skin, QStringLiteral("buttons_up/priv_clear_up.bmp"),
         button(pal, 25, 25, false, symClear, back));
    save(skin, QStringLiteral("buttons_down/priv_clear_down.bmp"),
         button(pal, 25, 25, true, symClear, back));
    save(skin, QStringLiteral("others/p2p.bmp"), dot(QColor(0x4c, 0xaf, 0x50), pal.bodyBottom));
    save(skin, QStringLiteral("others/not_p2p.bmp"), dot(QColor(0xb0, 0xb7, 0xc0), pal.bodyBottom));
    // The mask colour matches the [icons] transparent_color, and white matches the userlist colour
    // written below.
    save(skin, QStringLiteral("others/icons.bmp"),
         iconStrip(QColor(255, 206, 255), QColor(255, 255, 255)));
    // x = 500 - 18 - 8 = 474 and y = 7 follow the closebutton right=8 and top=7 keys.
    parts.append({closeUp, QPoint(500 - 18 - 8, 7)});
    save(skin, QStringLiteral("preview.bmp"),
         preview(skin, titleOn, main, parts, {chat, input, users}, QColor(255, 255, 255)));

    saveText(skin, QStringLiteral("skin.txt"),
             QStringLiteral("MurMurax default skin\n"
                            "Slate-blue title bar, light body, 13 rounded buttons beside the "
                            "user list.\n"
                            "Scales with the window size; the title bar keeps its height.\n"));

    // Every key with its value, so the file doubles as a reference of the format.
    QString ini;
    // The stream writes into ini; it must be flushed before ini is handed to saveText.
    QTextStream s(&ini);
    s << "; MurMurax default skin. Every value below is also the program's built-in default,\n"
      << "; except that the private input line is narrower and the direct-path dot sits\n"
      << "; beside it, clear of the clear button.\n"
      << "[options]\nform_transparent=0\n"
      << colourKeys(QStringLiteral("form_transparent_color"), QColor(0, 0, 0)) << "\n[icons]\n"
      << colourKeys(QStringLiteral("transparent_color"), QColor(255, 206, 255))
      << "\n[titlebar]\nheight=26\nsizeable_height=0\ntopic_visible=1\ntopic_left=133\n"
      << "topic_top=8\ntopic_max_width=338\n"
      << colourKeys(QStringLiteral("topic_enabled_color"), QColor(255, 255, 255))
      << colourKeys(QStringLiteral("topic_disabled_color"), QColor(212, 208, 200))
      << "topic_font_size=8\n"
      << "\n[closebutton]\nright=8\ntop=7\nwidth=18\nheight=18\nsizeable_width=0\n"
      << "sizeable_height=0\n"
      << "\n[main]\nwidth=500\nheight=318\n";
    // One section per button, with its position from pos and sizeable flags set, so these buttons
    // scale with the window.
    for (int i = 0; i < defs.size(); ++i) {
        s << "\n[" << defs[i].section << "]\nvisible=1\nleft=" << pos[i][0] << "\ntop=" << pos[i][1]
          << "\nwidth=40\nheight=40\nsizeable_width=1\nsizeable_height=1\n";
    }
    s << "\n[richedit]\nleft=12\ntop=1\nwidth=366\nheight=270\n"
      << colourKeys(QStringLiteral("color"), QColor(255, 255, 255))
      << "\n[inputmemo]\nleft=12\ntop=284\nwidth=366\nheight=22\n"
      << colourKeys(QStringLiteral("enabled_color"), QColor(255, 255, 255))
      << colourKeys(QStringLiteral("disabled_color"), QColor(212, 208, 200))
      << "\n[userlist]\nleft=381\ntop=1\nwidth=111\nheight=102\n"
      << colourKeys(QStringLiteral("color"), QColor(255, 255, 255))
      << "\n[priv_titlebar]\nheight=26\nsizeable_height=0\ncaption_visible=1\n"
      << "caption_left=26\ncaption_top=8\ncaption_max_width=239\n"
      << colourKeys(QStringLiteral("caption_enabled_color"), QColor(255, 255, 255))
      << colourKeys(QStringLiteral("caption_disabled_color"), QColor(212, 208, 200))
      << "caption_font_size=8\n"
      << "\n[priv_icon]\nleft=8\ntop=8\n"
      << "\n[priv_closebutton]\nright=8\ntop=7\nwidth=18\nheight=18\nsizeable_width=0\n"
      << "sizeable_height=0\n"
      << "\n[priv]\nwidth=294\nheight=224\n"
      << "\n[priv_freezescrollingbutton]\nvisible=1\nleft=233\ntop=193\nwidth=25\nheight=25\n"
      << "sizeable_width=1\nsizeable_height=1\n"
      << "\n[priv_clearbutton]\nvisible=1\nleft=262\ntop=193\nwidth=25\nheight=25\n"
      << "sizeable_width=1\nsizeable_height=1\n"
      << "\n[priv_p2pstatus]\nvisible=1\nleft=217\ntop=201\nwidth=11\nheight=11\n"
      << "sizeable_width=1\nsizeable_height=1\n"
      << "\n[priv_richedit]\nleft=8\ntop=1\nwidth=278\nheight=187\n"
      << colourKeys(QStringLiteral("color"), QColor(255, 255, 255))
      << "\n[priv_inputmemo]\nleft=8\ntop=194\nwidth=206\nheight=24\n"
      << colourKeys(QStringLiteral("color"), QColor(255, 255, 255))
      << "\n[path]\nicons=others\\icons.bmp\nfiletransfer_avi=others/file_transfer.avi\n"
      << "titlebar_enabled=backgrounds\\titlebar_enabled.bmp\n"
      << "titlebar_disabled=backgrounds\\titlebar_disabled.bmp\n"
      << "closebutton_up=buttons_up\\close_up.bmp\n"
      << "closebutton_down=buttons_down\\close_down.bmp\n"
      << "main=backgrounds\\main.bmp\n";
    // The path keys in this skin use backslash separators.
    for (const ButtonDef& d : defs) {
        s << d.section << "_up=buttons_up\\" << d.file << "_up.bmp\n"
          << d.section << "_down=buttons_down\\" << d.file << "_down.bmp\n";
    }
    // The private title bar uses the same picture for its enabled and disabled states.
    s << "priv_titlebar_enabled=backgrounds\\priv_titlebar.bmp\n"
      << "priv_titlebar_disabled=backgrounds\\priv_titlebar.bmp\n"
      << "priv_closebutton_up=buttons_up\\close_up.bmp\n"
      << "priv_closebutton_down=buttons_down\\close_down.bmp\n"
      << "priv=backgrounds\\priv.bmp\n"
      << "priv_freezescrollingbutton_up=buttons_up\\priv_freezescrolling_up.bmp\n"
      << "priv_freezescrollingbutton_down=buttons_down\\priv_freezescrolling_down.bmp\n"
      << "priv_clearbutton_up=buttons_up\\priv_clear_up.bmp\n"
      << "priv_clearbutton_down=buttons_down\\priv_clear_down.bmp\n"
      << "priv_p2p=others\\p2p.bmp\npriv_not_p2p=others\\not_p2p.bmp\n";
    // Without the flush, text still buffered in the stream would be missing from the saved ini.
    s.flush();
    saveText(skin, QStringLiteral("skin.ini"), ini);
}

// A dark, smaller skin: buttons in a grid under the user list that keep their pixel size, a title
// bar that grows with the scale, see-through rounded corners, no about or session button and no
// direct-path mark in private windows. Its skin.ini leaves out keys whose default fits and mixes
// the case of names and both path separators.
void makeCompact() {
    const QString skin = QStringLiteral("compact");
    const Palette& pal = Night;
    const QColor back = pal.bodyTop;
    // The text colour is used for the icon blend, the preview's text areas and the richedit and
    // userlist colours, so these all agree.
    const QColor text(0xee, 0xf1, 0xf3); // the text controls
    const QRect chat(8, 6, 300, 264), input(8, 276, 300, 18), users(316, 6, 116, 180);

    // keyCorners gives rounded top corners in the key colour, which Form_Transparent=1 below makes
    // see-through.
    const QImage titleOn = titleBar(pal, 440, 22, true, true, true);
    save(skin, QStringLiteral("pics/bar_on.bmp"), titleOn);
    save(skin, QStringLiteral("pics/bar_off.bmp"), titleBar(pal, 440, 22, false, true, true));
    // The keyed body rounds the bottom corners to match the title bar's top corners.
    const QImage main = body(pal, 440, 300, {chat, input, users}, true);
    save(skin, QStringLiteral("pics/body.bmp"), main);
    save(skin, QStringLiteral("pics/priv_bar_on.bmp"), titleBar(pal, 300, 22, true, false, true));
    save(skin, QStringLiteral("pics/priv_bar_off.bmp"), titleBar(pal, 300, 22, false, false, true));
    save(skin, QStringLiteral("pics/priv_body.bmp"),
         body(pal, 300, 200, {QRect(6, 4, 288, 160), QRect(6, 170, 226, 22)}, true));
    // A 14-pixel close button; x = 440 - 14 - 6 in the preview follows right=6 and top=4.
    const QImage closeUp = button(pal, 14, 14, false, symClose, pal.titleBottom, true);
    save(skin, QStringLiteral("buttons/close.bmp"), closeUp);
    save(skin, QStringLiteral("buttons/close_pressed.bmp"),
         button(pal, 14, 14, true, symClose, pal.titleBottom, true));

    const QList<ButtonDef> defs = mainButtons(pal);
    QString buttons;
    QString paths;
    QList<QPair<QImage, QPoint>> parts;
    // slot counts only placed buttons, so skipped buttons do not leave a hole in the grid.
    int slot = 0;
    for (const ButtonDef& d : defs) {
        const QString section = QLatin1String(d.section);
        // Skipped buttons still get a section, with visible=0 and the name in upper case, but get
        // no bitmaps and no path keys.
        if (section == QStringLiteral("aboutbutton") ||
            section == QStringLiteral("sessionbutton")) {
            buttons += QStringLiteral("\n[%1]\nvisible=0\n").arg(section.toUpper());
            continue;
        }
        // Four columns at a 30-pixel step hold 26-pixel buttons with 4-pixel gaps. Slot 5 lands at
        // (346, 222), and column 3 ends at 432, the user list's right edge. The 11 placed buttons
        // fill three rows starting at y 192, 222 and 252.
        const int left = 316 + (slot % 4) * 30;
        const int top = 192 + (slot / 4) * 30;
        ++slot;
        buttons += QStringLiteral("\n[%1]\nvisible=1\nleft=%2\ntop=%3\nwidth=26\nheight=26\n"
                                  "sizeable_width=0\nsizeable_height=0\n")
                       .arg(section)
                       .arg(left)
                       .arg(top);
        const QImage up = button(pal, 26, 26, false, d.up, back);
        save(skin, QStringLiteral("buttons/%1.bmp").arg(QLatin1String(d.file)), up);
        save(skin, QStringLiteral("buttons/%1_pressed.bmp").arg(QLatin1String(d.file)),
             button(pal, 26, 26, true, d.down, back));
        // The two-argument arg fills %1 and %2 in one pass. The up path uses a forward slash and
        // the down path a backslash, so both separators appear in the file.
        paths += QStringLiteral("%1_up=buttons/%2.bmp\n%1_down=buttons\\%2_pressed.bmp\n")
                     .arg(section, QLatin1String(d.file));
        // Adding 22, the compact title bar's height, gives the position in the preview.
        parts.append({up, QPoint(left, top + 22)});
    }
    save(skin, QStringLiteral("buttons/priv_freeze.bmp"),
         button(pal, 24, 24, false, symScroll, back));
    save(skin, QStringLiteral("buttons/priv_freeze_pressed.bmp"),
         button(pal, 24, 24, true, symFrozen, back));
    save(skin, QStringLiteral("buttons/priv_clear.bmp"),
         button(pal, 24, 24, false, symClear, back));
    save(skin, QStringLiteral("buttons/priv_clear_pressed.bmp"),
         button(pal, 24, 24, true, symClear, back));
    // This mask colour is written as the [icons] transparent_color below.
    const QColor mask(0, 128, 128);
    save(skin, QStringLiteral("pics/icons.bmp"), iconStrip(mask, text));
    parts.append({closeUp, QPoint(440 - 14 - 6, 4)});
    save(skin, QStringLiteral("preview.bmp"),
         preview(skin, titleOn, main, parts, {chat, input, users}, text));

    saveText(skin, QStringLiteral("skin.txt"),
             QStringLiteral("Compact night skin\n"
                            "Dark, rounded window; small buttons under the user list that keep "
                            "their size when the window is scaled.\n"
                            "No about or session button.\n"));

    QString ini;
    QTextStream s(&ini);
    // Form_Transparent=1 with the key colour makes the magenta corners of the bar and body
    // see-through.
    s << "; Compact night skin. Keys not given take the built-in defaults.\n"
      << "[Options]\nForm_Transparent=1\n"
      << colourKeys(QStringLiteral("form_transparent_color"), Key) << "\n[icons]\n"
      << colourKeys(QStringLiteral("transparent_color"), mask)
      << "\n[TitleBar]\nheight=22\nsizeable_height=1\ntopic_left=120\ntopic_top=5\n"
      << "topic_max_width=270\n"
      << colourKeys(QStringLiteral("topic_enabled_color"), pal.titleText)
      << colourKeys(QStringLiteral("topic_disabled_color"), QColor(0x9a, 0xa0, 0xa8))
      << "\n[closebutton]\nright=6\ntop=4\nwidth=14\nheight=14\nsizeable_width=1\n"
      << "sizeable_height=1\n"
      << "\n[main]\nwidth=440\nheight=300\n"
      << buttons << "\n[richedit]\nleft=8\ntop=6\nwidth=300\nheight=264\n"
      << colourKeys(QStringLiteral("color"), QColor(0xee, 0xf1, 0xf3))
      << "\n[inputmemo]\nleft=8\ntop=276\nwidth=300\nheight=18\n"
      << colourKeys(QStringLiteral("enabled_color"), QColor(0xff, 0xff, 0xff))
      << colourKeys(QStringLiteral("disabled_color"), QColor(0x9a, 0xa0, 0xa8))
      << "\n[userlist]\nleft=316\ntop=6\nwidth=116\nheight=180\n"
      << colourKeys(QStringLiteral("color"), QColor(0xee, 0xf1, 0xf3))
      << "\n[priv_titlebar]\nheight=22\nsizeable_height=1\ncaption_left=26\ncaption_top=5\n"
      << "caption_max_width=220\n"
      << colourKeys(QStringLiteral("caption_enabled_color"), pal.titleText)
      << colourKeys(QStringLiteral("caption_disabled_color"), QColor(0x9a, 0xa0, 0xa8))
      << "\n[priv_icon]\nleft=6\ntop=3\n"
      << "\n[priv_closebutton]\nright=6\ntop=4\nwidth=14\nheight=14\n"
      << "\n[priv]\nwidth=300\nheight=200\n"
      << "\n[priv_freezescrollingbutton]\nleft=238\ntop=169\nwidth=24\nheight=24\n"
      << "sizeable_width=0\nsizeable_height=0\n"
      << "\n[priv_clearbutton]\nleft=266\ntop=169\nwidth=24\nheight=24\n"
      << "sizeable_width=0\nsizeable_height=0\n"
      << "\n[priv_p2pstatus]\nvisible=0\n"
      << "\n[priv_richedit]\nleft=6\ntop=4\nwidth=288\nheight=160\n"
      << colourKeys(QStringLiteral("color"), QColor(0xee, 0xf1, 0xf3))
      << "\n[priv_inputmemo]\nleft=6\ntop=170\nwidth=226\nheight=22\n"
      << "\n[PATH]\nicons=pics/icons.bmp\n"
      << "titlebar_enabled=pics\\bar_on.bmp\ntitlebar_disabled=pics\\bar_off.bmp\n"
      << "closebutton_up=buttons/close.bmp\nclosebutton_down=buttons/close_pressed.bmp\n"
      << "main=pics/body.bmp\n"
      << paths << "priv_titlebar_enabled=pics/priv_bar_on.bmp\n"
      << "priv_titlebar_disabled=pics/priv_bar_off.bmp\n"
      << "priv_closebutton_up=buttons/close.bmp\n"
      << "priv_closebutton_down=buttons/close_pressed.bmp\n"
      << "priv=pics/priv_body.bmp\n"
      << "priv_freezescrollingbutton_up=buttons/priv_freeze.bmp\n"
      << "priv_freezescrollingbutton_down=buttons/priv_freeze_pressed.bmp\n"
      << "priv_clearbutton_up=buttons/priv_clear.bmp\n"
      << "priv_clearbutton_down=buttons/priv_clear_pressed.bmp\n";
    // Flushed before saving, for the same reason as in makeDefault.
    s.flush();
    saveText(skin, QStringLiteral("skin.ini"), ini);
}

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is created, so drawing works without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The argument count is checked only after the application object is built; a wrong count
    // exits with status 2 before anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-skins <skins folder>\n");
        return 2;
    }
    // cleanPath normalises the given folder, so joining it with "/" in save and saveText gives no
    // doubled separators.
    g_root = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    // The default skin is written first; if any write fails the process exits, and the compact
    // skin is not drawn.
    makeDefault();
    makeCompact();
    // The count covers the BMP files only, not skin.txt or skin.ini.
    std::printf("%d pictures written to %s\n", g_written, qPrintable(g_root));
    return 0;
}
