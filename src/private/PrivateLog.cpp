#include "PrivateLog.h"

#include "chat/VisibleText.h"

#include <QDir>
#include <QFile>

namespace mx {
namespace {

// File names stay well below the 255 bytes most file systems allow.
constexpr qsizetype MaxNickBytes = 200;

} // namespace

QString PrivateLog::fileName(const QString& nick, const QDate& date) {
    QString name;
    name.reserve(nick.size());
    for (const QChar c : nick) {
        // The Windows set, and NUL, which no file name may hold.
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.isNull())
            continue;
        name.append(c);
    }
    while (name.toUtf8().size() > MaxNickBytes)
        name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    // The date follows the nick, so the name is never "." or ".." and never holds a separator.
    return name + u' ' + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

bool PrivateLog::append(const QString& dir, const QString& nick, const QDateTime& now,
                        const QString& line, QString* error) {
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(fileName(nick, now.date())));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(VisibleText::escapeLineBreaks(line).toUtf8() + "\r\n") < 0 || !file.flush()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace mx
