// libFuzzer target: a language file as someone may hand it over (any bytes, any encoding), then
// every text number filled in with placeholders that themselves look like placeholders.
#include "shell/LanguageTable.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    mx::LanguageTable table;
    table.loadFromBytes(content, QStringLiteral("windows-1250"));
    const QString p = QStringLiteral("%2|%1");
    for (int n = -1; n < 700; n += 7) {
        table.LngToStr0(n, 0);
        table.LngToStr4(n, 1, p, p, p, p);
    }
    return 0;
}
