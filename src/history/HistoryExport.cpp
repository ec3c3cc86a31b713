/*
 * Turns stored chat lines into plain text or a standalone HTML page and writes the result to disk.
 * plainText and html each build the whole document as one QString, sharing the stamp helper for
 * the local timestamp. write picks one of them by Format, encodes it as UTF-8 and saves it through
 * QSaveFile. formatForPath derives that Format from the file name, so a caller can pass its result
 * straight to write.
 */
#include "HistoryExport.h"

#include <QDateTime>
#include <QSaveFile>

namespace mx {
namespace {

QString stamp(const StoredLine& line) {
    // Converts epoch milliseconds to local time at whole-second precision, so the milliseconds are
    // dropped.
    return QDateTime::fromMSecsSinceEpoch(line.atMs).toString(u"yyyy-MM-dd hh:mm:ss");
}

QString where(const StoredLine& line) {
    // A private line with partner "Bob" gets " <Bob>" between stamp and nick; a public line gets
    // nothing, so the stamp is followed directly by " [".
    return line.kind == StoredLine::Private ? QStringLiteral(" <%1>").arg(line.partner) : QString();
}

} // namespace

QString HistoryExport::plainText(const QList<StoredLine>& lines) {
    QString out;
    for (const StoredLine& line : lines)
        out += stamp(line) + where(line) + QStringLiteral(" [") + line.nick +
               QStringLiteral("]   ") + line.text + u'\n';
    return out;
}

QString HistoryExport::html(const QList<StoredLine>& lines, const QString& title) {
    // The title is escaped for both the title element and the heading, since it goes into the page
    // twice.
    QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                  title.toHtmlEscaped() +
                  QStringLiteral("</title>\n<style>td{vertical-align:top;padding:0 .5em}"
                                 ".t{color:#666;white-space:nowrap}.n{font-weight:bold}</style>"
                                 "</head><body>\n<h1>") +
                  title.toHtmlEscaped() + QStringLiteral("</h1>\n<table>\n");
    for (const StoredLine& line : lines)
        out += QStringLiteral("<tr><td class=\"t\">%1</td><td>%2</td><td class=\"n\">%3</td>"
                              "<td>%4</td></tr>\n")
                   .arg(stamp(line), line.conversation().toHtmlEscaped(), line.nick.toHtmlEscaped(),
                        line.text.toHtmlEscaped());
    out += QStringLiteral("</table>\n</body></html>\n");
    return out;
}

bool HistoryExport::write(const QString& path, const QList<StoredLine>& lines, Format format,
                          const QString& title, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file as it was.
    QSaveFile file(path);
    const QString text = format == Format::Html ? html(lines, title) : plainText(lines);
    // Short-circuit order: after a failed open nothing is written, and after a failed write commit
    // is not attempted; errorString reports whichever step failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

HistoryExport::Format HistoryExport::formatForPath(const QString& path) {
    // The comparison ignores case, so "log.HTML" and "log.Htm" give Html, while "log.txt" or a
    // name without an extension gives PlainText.
    return path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) ||
                   path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive)
               ? Format::Html
               : Format::PlainText;
}

} // namespace mx
