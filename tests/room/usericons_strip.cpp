// Saves the user-list icons as a PNG to look at: the strip at 16 px on a light and a dark
// background, then at 48 px.
#include "gui/UserIcons.h"
#include "room/UserStatus.h"

#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("usericons.png");
    const int gap = 4;
    const int big = 48;
    const int width = mx::IconCount * (big + gap) + gap;
    QImage sheet(width, 2 * (16 + 2 * gap) + big + 2 * gap, QImage::Format_ARGB32);
    sheet.fill(QColor(0xf5, 0xf5, 0xf5));
    QPainter painter(&sheet);
    painter.fillRect(0, 16 + 2 * gap, width, 16 + 2 * gap, QColor(0x20, 0x24, 0x2b));
    for (int index = 0; index < mx::IconCount; ++index) {
        const int x = gap + index * (big + gap);
        const QImage small = mx::UserIconImage(index);
        painter.drawImage(x, gap, small);
        painter.drawImage(x, 16 + 3 * gap, small);
        painter.drawImage(x, 2 * (16 + 2 * gap) + gap, mx::UserIconImage(index, big));
    }
    painter.end();
    if (!sheet.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
