// libFuzzer target: hostile packets into a running copy's receive path.
// The input is a plain packet text; it is scrambled with the room key first, so the fuzzer
// reaches every handler behind the dispatcher instead of fighting the scrambling. The first byte
// chooses the sender's address and how far the clock moves afterwards, so the timers (time-out
// check, keep-alive, log flush) run between packets too.
#include "SessionFixture.h"
#include "protocol/Scrambler.h"
#include "room/UserListModel.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

mx::test::SessionFixture& copy() {
    static int argc = 1;
    static char name[] = "fuzz_receive";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static mx::test::SessionFixture* fixture = [] {
        auto* f = new mx::test::SessionFixture(QStringLiteral("fuzzer"));
        f->preset(QStringLiteral("TimeoutTime"), 4);
        f->start();
        return f;
    }();
    return *fixture;
}

const char* const Senders[] = {"10.0.0.2",  "10.0.0.1", "10.0.0.3",       "192.168.1.7",
                               "127.0.0.1", "",         "not an address", "255.255.255.255"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    mx::test::SessionFixture& fixture = copy();
    const uint8_t control = data[0];
    const QByteArray plain(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray key = fixture.settings->Keys().packetKey;
    fixture.receiveScrambled(mx::Szyfruj(plain, key), QString::fromLatin1(Senders[control & 7]));
    fixture.deliver();
    fixture.advance((control >> 3) * 250);
    // Nothing a peer sends may end the copy or stop its clock.
    if (fixture.session->closed() || !fixture.session->Running()) {
        std::fprintf(
            stderr, "the copy stopped running: %s\n",
            qPrintable(fixture.frontEnd.texts().join(u'\n') + fixture.frontEnd.errors.join(u'\n')));
        std::abort();
    }
    // Sent packets are kept by the in-memory transport; drop them so memory stays flat.
    fixture.clearSent();
    fixture.frontEnd.clear();
    return 0;
}
