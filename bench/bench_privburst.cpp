// A burst of forged private lines: 1,000 "TPriv" datagrams, each from a new nick, into one
// desktop copy (main window, offscreen, default skin). Reports the resident memory before and
// after, and how many private windows exist. "eager" gives every conversation its window, as
// the first version did when a conversation was created.
#include "../tests/gui/DesktopCopy.h"
#include "ResidentMemory.h"
#include "gui/PrivateWindows.h"
#include "gui/TPriv.h"
#include "protocol/Packet.h"
#include "protocol/Scrambler.h"
#include "protocol/TextHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

using namespace mx;

namespace {

constexpr int kSenders = 1000;

void receiveForged(test::DesktopCopy& copy, int i) {
    const QByteArray nick = "forged" + QByteArray::number(i);
    const QByteArray serial = RandomInt();
    const QByteArray payload =
        Szyfruj(Szyfruj("me10.0.0.1" + QByteArray(1, '\0') + "hello, this is spam", nick), serial);
    const QByteArray packet = BuildPacket("TPriv", serial, "1", "2", "3", nick, payload);
    const QByteArray scrambled = Szyfruj(packet, copy.settings->Keys().packetKey);
    copy.session->dispatcher().ReceivePacket(scrambled, QStringLiteral("10.0.0.66"),
                                             int(scrambled.size()), true);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool eager = argc > 1 && std::strcmp(argv[1], "eager") == 0;

    test::DesktopCopy copy(false);
    QString errors;
    copy.form->loadStartSkin(errors);
    copy.form->show();
    app.processEvents();
    const long before = residentBytes();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSenders; ++i) {
        receiveForged(copy, i);
        if (eager) {
            // The first version: a shown window per conversation.
            copy.form->privateWindowAt(copy.registry().count() - 1)->show();
        }
        if (i % 50 == 49)
            app.processEvents();
    }
    app.processEvents();
    const qint64 elapsed = timer.nsecsElapsed();
    const long after = residentBytes();

    int shown = 0;
    for (int i = 0; i < copy.registry().count(); ++i) {
        if (TPriv* w = copy.form->privateWindow(copy.registry().at(i).key()); w && w->isVisible())
            ++shown;
    }
    std::printf("%s: %d conversations, %d windows (%d shown), RSS %.1f MB -> %.1f MB, "
                "%.0f us per datagram\n",
                eager ? "eager" : "as built", copy.registry().count(),
                copy.form->privates().windowCount(), shown, before / 1048576.0,
                after / 1048576.0, elapsed / 1000.0 / kSenders);
    return 0;
}
