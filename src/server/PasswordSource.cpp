#include "PasswordSource.h"

#include <QFile>

namespace mx {

void PasswordFile::read(std::function<void(const Result&)> done) {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        done({std::nullopt, false, QStringLiteral("%1: %2").arg(m_path, file.errorString())});
        return;
    }
    // The first line, without its line break; a password may hold any other character.
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    done({QString::fromUtf8(line), false, {}});
}

} // namespace mx
