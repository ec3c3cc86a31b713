// Pictures of a file transfer for the user's guide: mx-transfer-shots OUT_DIR writes
// OUT_DIR/transfer-question.png (the receiver's question), transfer-upload.png and
// transfer-download.png (both progress windows half way). Two copies of the core move a real
// file over TCP on the loopback network; the windows are drawn off screen.
#include "../transfer/TransferPair.h"
#include "TransferDesktop.h"
#include "gui/TfrmRecvFileDlg.h"
#include "gui/TransferGui.h"
#include "gui/TransferWindows.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

using namespace mx;
using namespace mx::test;

namespace {

bool save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    if (!widget.grab().save(name)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return false;
    }
    std::printf("wrote %s (%d x %d)\n", qPrintable(name), widget.width(), widget.height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mx-transfer-shots OUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    TransferPair pair;
    pair.bob.settings->writeDefaultDir(pair.bobDir.path());
    TransferDesktop alice(pair.alice), bob(pair.bob);
    const QString source = pair.makeFile(QStringLiteral("holidays-2026.zip"), 200 << 20);
    if (!pair.aliceTransfers().sendFile(QStringLiteral("Bob"), source))
        return 1;
    pair.pump();
    TfrmRecvFileDlg* question = bob.gui->question();
    if (!question || !save(*question, out + QStringLiteral("/transfer-question.png")))
        return 1;
    question->btnYes().click();
    pair.aliceTransfers().connectPort = pair.bobTransfers().download().listeningPort();
    pair.pump();

    // Half way, with a second of clock between two looks so the rate and time left show.
    TfrmDownload& down = bob.gui->downloadWindow();
    TfrmUpload& up = alice.gui->uploadWindow();
    if (!pair.waitFor([&] { return down.gauge1().value() >= 30; }))
        return 1;
    pair.alice.advance(1000);
    pair.bob.advance(1000);
    if (!pair.waitFor([&] { return down.gauge1().value() >= 45; }))
        return 1;
    pair.alice.advance(1000);
    pair.bob.advance(1000);
    pair.pump();
    const bool saved = save(up, out + QStringLiteral("/transfer-upload.png")) &&
                       save(down, out + QStringLiteral("/transfer-download.png"));
    down.przCancel().click();
    return saved ? 0 : 1;
}
