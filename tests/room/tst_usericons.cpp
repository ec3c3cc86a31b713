/*
 * Checks the drawn user-list icons. Each index below IconCount must give a 16×16 pixmap with a
 * readable amount of opaque ink, and no two icons may be pixel-identical. Larger sizes must draw
 * proportionally more ink, out-of-range indexes and a zero size must give null results, and the
 * strip must hold the icons side by side in index order.
 */
#include "gui/UserIcons.h"
#include "room/UserStatus.h"

#include <QTest>

using namespace mx;

namespace {

// Counts pixels whose alpha is above 128, so faint anti-aliased edges at half coverage or less are
// not counted as ink.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

} // namespace

class UserIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsTwentyOneDistinctIcons() {
        QList<QImage> images;
        for (int index = 0; index < IconCount; ++index) {
            const QPixmap pixmap = UserIcon(index);
            QVERIFY2(!pixmap.isNull(), qPrintable(QString::number(index)));
            QCOMPARE(pixmap.size(), QSize(16, 16));
            const QImage image = pixmap.toImage();
            // Enough ink to read, and some transparency left around the shape.
            const int ink = opaquePixels(image);
            // 256 is every pixel of a 16×16 icon, so the upper bound demands at least one pixel
            // stay transparent.
            QVERIFY2(ink >= 40 && ink < 256,
                     qPrintable(QStringLiteral("%1: %2").arg(index).arg(ink)));
            // The pixmaps are brought to one format so that the pairwise comparison below compares
            // pixels rather than formats.
            images.append(image.convertToFormat(QImage::Format_ARGB32));
        }
        for (int a = 0; a < images.size(); ++a)
            for (int b = a + 1; b < images.size(); ++b)
                QVERIFY2(images[a] != images[b],
                         qPrintable(QStringLiteral("%1 = %2").arg(a).arg(b)));
    }

    void scalesAndRejectsBadRequests() {
        QCOMPARE(UserIconImage(IconRelayServer, 32).size(), QSize(32, 32));
        // At 32 px the area is four times larger; asking for more than three times allows some
        // loss at the edges.
        QVERIFY(opaquePixels(UserIconImage(0, 32)) > 3 * opaquePixels(UserIconImage(0, 16)));
        QVERIFY(UserIcon(-1).isNull());
        QVERIFY(UserIcon(IconCount).isNull());
        QVERIFY(UserIconImage(0, 0).isNull());

        const QImage strip = UserIconStrip();
        QCOMPARE(strip.size(), QSize(16 * IconCount, 16));
        // The slice starting at x = 16 × 5 = 80 must match icon 5 drawn on its own.
        QCOMPARE(strip.copy(16 * 5, 0, 16, 16).convertToFormat(QImage::Format_ARGB32),
                 UserIconImage(5).convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(UserIconsTest)
#include "tst_usericons.moc"
