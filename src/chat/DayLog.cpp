/*
 * Gathers log entries in a buffer and appends them to the dated file on each flush. Entries that
 * arrive while the start banner is open wait in a held list, and join the buffer only at
 * startupEndBanner or closeBanner, so they follow the banner. Every flush opens, writes and closes
 * the file; a short write keeps the buffer and a byte offset into its first line, so the next
 * flush resumes exactly there.
 */
#include "DayLog.h"

#include "TimeFormat.h"
#include "VisibleText.h"
#include "common/Clock.h"

#include <QDir>
#include <QFile>

namespace mx {

DayLog::DayLog(const Clock& clock, QString logsDir, const QString& codePage, FailureSink onFailure)
    : m_clock(clock), m_logsDir(std::move(logsDir)), m_encoding(codePage),
      m_onFailure(std::move(onFailure)), m_startDate(clock.now().date()) {}

QString DayLog::fileName() const {
    return QDir(m_logsDir).filePath(m_startDate.toString(u"yyyy-MM-dd") + QStringLiteral(".log"));
}

void DayLog::append(const QString& line) {
    const QString entry = VisibleText::escapeLineBreaks(line);
    if (m_bannerOpen)
        m_heldLines.append(entry);
    else
        appendLine(entry);
}

void DayLog::appendLine(const QString& line) {
    m_logBuffer += line;
    // A NUL ends each buffered line; flush splits the buffer on it.
    m_logBuffer += QChar(0);
}

void DayLog::releaseHeldLines() {
    m_bannerOpen = false;
    for (const QString& line : std::as_const(m_heldLines))
        appendLine(line);
    m_heldLines.clear();
}

bool DayLog::flush() {
    if (m_logBuffer.isEmpty())
        return true;
    if (!QDir().mkpath(m_logsDir)) {
        reportFailure(QStringLiteral("cannot create the folder %1").arg(m_logsDir));
        return false;
    }
    QFile file(fileName());
    // Unbuffered makes write() report the bytes that reached the file, which the resume offset
    // relies on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reportFailure(file.errorString());
        return false;
    }
    // Line by line, so that a write failing half-way keeps exactly the lines not yet written.
    while (!m_logBuffer.isEmpty()) {
        qsizetype end = m_logBuffer.indexOf(QChar(0));
        if (end < 0)
            end = m_logBuffer.size();
        // The line is encoded again on every attempt, and the offset skips the part of it already
        // written.
        QByteArray bytes = m_encoding.toWire(m_logBuffer.left(end));
        bytes += "\r\n";
        const QByteArray rest = bytes.mid(m_writtenOfFirstLine);
        const qint64 written = file.write(rest);
        if (written != rest.size()) {
            if (written > 0)
                m_writtenOfFirstLine += written;
            reportFailure(file.errorString());
            return false;
        }
        m_writtenOfFirstLine = 0;
        // qMin covers a last line without a closing NUL.
        m_logBuffer.remove(0, qMin(end + 1, m_logBuffer.size()));
    }
    file.close();
    // Only a complete flush makes a later failure reportable again.
    m_failing = false;
    return true;
}

bool DayLog::startBanner() {
    appendLine(rule());
    appendLine(QStringLiteral("MurMurax session started ") + stampNow());
    m_bannerOpen = true;
    // The banner goes to disk at once, while later entries are held until the banner is closed.
    return flush();
}

void DayLog::startupEndBanner(const QString& topicLine) {
    if (!topicLine.isEmpty()) {
        appendLine(QString());
        appendLine(VisibleText::escapeLineBreaks(topicLine));
    }
    appendLine(rule());
    appendLine(QString());
    releaseHeldLines();
}

bool DayLog::closeBanner() {
    releaseHeldLines();
    appendLine(QString());
    appendLine(rule());
    appendLine(QStringLiteral("MurMurax session ended ") + stampNow());
    appendLine(rule());
    return flush();
}

QString DayLog::stampNow() const {
    return TimeFormat::FormatDateTime(QStringLiteral("dd.mm.yyyy, hh:mm"), m_clock.now());
}

void DayLog::reportFailure(const QString& reason) {
    // Repeated failures are reported once, until a flush succeeds.
    if (m_failing)
        return;
    m_failing = true;
    if (m_onFailure)
        m_onFailure(reason);
}

} // namespace mx
