#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mx {

// Files that only the owner may read: the folder 0700, the file 0600, written whole or not at all.
namespace OwnerOnlyFile {

// Creates the folder when missing and takes group and other rights off it.
bool ensureFolder(const QString& folder, QString* error);
// Writes through a new 0600 file renamed over the old one, so no reader sees half a file.
bool write(const QString& path, const QByteArray& data, QString* error);
// The file's bytes; nothing when it does not exist (error stays empty) or cannot be read.
// A file that others could read is tightened to 0600 first.
std::optional<QByteArray> read(const QString& path, QString* error);

} // namespace OwnerOnlyFile
} // namespace mx
