// libFuzzer target: a skin.ini as a downloaded skin may hold it, read into a whole skin layout,
// with every picture path it names resolved inside the skin's folder and the layout placed at
// a few sizes.
#include "gui/SkinLayout.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const mx::SkinIni ini(content);
    mx::TSkinLayout layout;
    layout.read(ini);
    const QString dir = QStringLiteral("/nonexistent/skins/fuzz");
    for (const QString& path : {layout.MainPath, layout.PrivPath, layout.IconsPath, layout.P2pPath,
                                layout.NotP2pPath, layout.Buttons[0].UpPath}) {
        const QString resolved = mx::resolveSkinPath(dir, path);
        // A path that resolves always stays inside the skin's folder.
        if (!resolved.isEmpty() && !resolved.startsWith(dir + QLatin1Char('/')))
            std::abort();
    }
    for (int skinSize : {1, 100, 160, 400}) {
        mx::SizePublic(layout, skinSize);
        mx::SizePriv(layout, skinSize);
    }
    return 0;
}
