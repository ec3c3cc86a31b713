// Draws the program's icon: packaging/icons/hicolor/scalable/apps/murmurax.svg and the PNG sizes
// of the hicolor theme, all from one list of shapes so that they always agree.
//   make-icons <packaging/icons/hicolor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>
#include <vector>

namespace {

// Side of the square coordinate space that every shape uses; the SVG viewBox and the PNG scaling
// both depend on it, so changing it changes both outputs together.
constexpr int kCanvas = 256;

struct Shape {
    // Only the fields for the shape's kind are read: box and radius for a rounded rect, box for an
    // ellipse, points for a polygon.
    enum Kind { RoundedRect, Ellipse, Polygon } kind;
    QRectF box;        // RoundedRect, Ellipse
    double radius = 0; // RoundedRect
    QPolygonF points;  // Polygon
    QColor fill;
};

// Two speech bubbles on a blue tile: people talking on the local network.
std::vector<Shape> icon() {
    const QColor tile(0x2f, 0x6d, 0xb5);
    const QColor white(0xff, 0xff, 0xff);
    const QColor yellow(0xff, 0xd3, 0x4d);
    const QColor ink(0x2f, 0x6d, 0xb5);
    // Shapes are drawn in list order, each over the ones before, so the tile must come first and
    // the three small ink ellipses last.
    return {
        {Shape::RoundedRect, {8, 8, 240, 240}, 48, {}, tile},
        {Shape::Polygon, {}, 0, QPolygonF({{60, 128}, {52, 172}, {100, 136}}), white},
        {Shape::Ellipse, {36, 44, 148, 104}, 0, {}, white},
        {Shape::Polygon, {}, 0, QPolygonF({{196, 176}, {212, 214}, {164, 188}}), yellow},
        {Shape::Ellipse, {96, 112, 128, 92}, 0, {}, yellow},
        {Shape::Ellipse, {70, 86, 20, 20}, 0, {}, ink},
        {Shape::Ellipse, {100, 86, 20, 20}, 0, {}, ink},
        {Shape::Ellipse, {130, 86, 20, 20}, 0, {}, ink},
    };
}

void paint(QPainter& p, const std::vector<Shape>& shapes) {
    p.setRenderHint(QPainter::Antialiasing);
    // No pen, so shapes are fills only and the PNGs match the SVG, which writes no stroke.
    p.setPen(Qt::NoPen);
    for (const Shape& s : shapes) {
        p.setBrush(s.fill);
        switch (s.kind) {
        case Shape::RoundedRect:
            p.drawRoundedRect(s.box, s.radius, s.radius);
            break;
        case Shape::Ellipse:
            p.drawEllipse(s.box);
            break;
        case Shape::Polygon:
            p.drawPolygon(s.points);
            break;
        }
    }
}

QString svg(const std::vector<Shape>& shapes) {
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                      .arg(kCanvas);
    for (const Shape& s : shapes) {
        const QString fill = s.fill.name();
        switch (s.kind) {
        case Shape::RoundedRect:
            // A single rx is written; SVG uses it for ry as well, which matches the equal radii
            // given to drawRoundedRect.
            out += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                                  "fill=\"%6\"/>\n")
                       .arg(s.box.x())
                       .arg(s.box.y())
                       .arg(s.box.width())
                       .arg(s.box.height())
                       .arg(s.radius)
                       .arg(fill);
            break;
        case Shape::Ellipse:
            // The bounding box becomes a centre and radii: {36, 44, 148, 104} gives cx 110, cy 96,
            // rx 74, ry 52.
            out += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" "
                                  "fill=\"%5\"/>\n")
                       .arg(s.box.center().x())
                       .arg(s.box.center().y())
                       .arg(s.box.width() / 2)
                       .arg(s.box.height() / 2)
                       .arg(fill);
            break;
        case Shape::Polygon: {
            QStringList points;
            for (const QPointF& point : s.points)
                points.append(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()));
            out += QStringLiteral("  <polygon points=\"%1\" fill=\"%2\"/>\n")
                       .arg(points.join(u' '), fill);
            break;
        }
        }
    }
    return out + QStringLiteral("</svg>\n");
}

bool write(const QString& path, const QByteArray& bytes) {
    // Parent folders are created first, so the tool can write into a fresh tree.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure, the same as failing to open the file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is created, so the tool runs without a display, for example on a
    // build machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icons <hicolor folder>\n");
        // 2 marks bad usage; 1 at the end marks a file that could not be written.
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const std::vector<Shape> shapes = icon();
    bool ok = write(root + QStringLiteral("/scalable/apps/murmurax.svg"), svg(shapes).toUtf8());
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Scales the 256-unit drawing to the target: at 16 px the factor is 0.0625, so the
        // 240-wide tile becomes 15 px.
        p.scale(double(size) / kCanvas, double(size) / kCanvas);
        paint(p, shapes);
        // Painting is finished before the image is saved.
        p.end();
        // For example a size of 48 gives <root>/48x48/apps/murmurax.png.
        const QString path = QStringLiteral("%1/%2x%2/apps/murmurax.png").arg(root).arg(size);
        QDir().mkpath(QFileInfo(path).path());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(path));
            // The loop keeps going after a failure, so every size is still attempted and the exit
            // code reports it.
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
