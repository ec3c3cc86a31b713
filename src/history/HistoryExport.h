#pragma once

#include "StoredLine.h"

#include <QList>
#include <QString>

namespace mx {

// A conversation or a time range written out for reading elsewhere.
class HistoryExport {
public:
    enum class Format { PlainText, Html };

    // "2026-01-05 09:00:00 [Ann]   text" per line (local time), private lines with the partner.
    static QString plainText(const QList<StoredLine>& lines);
    // A small standalone page; every text from a peer is escaped.
    static QString html(const QList<StoredLine>& lines, const QString& title);
    // Writes the file as UTF-8; false with the reason in *error.
    static bool write(const QString& path, const QList<StoredLine>& lines, Format format,
                      const QString& title, QString* error);
    // Format by the file's extension: .htm and .html are HTML, anything else plain text.
    static Format formatForPath(const QString& path);
};

} // namespace mx
