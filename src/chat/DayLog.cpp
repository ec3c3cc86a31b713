#include "DayLog.h"

#include "TimeFormat.h"
#include "common/Clock.h"

#include <QDir>
#include <QFile>

namespace mx {

DayLog::DayLog(const Clock& clock, QString logsDir, WireText::CodePage codePage,
               FailureSink onFailure)
    : m_clock(clock), m_logsDir(std::move(logsDir)), m_encoding(codePage),
      m_onFailure(std::move(onFailure)), m_startDate(clock.now().date()) {}

QString DayLog::fileName() const {
    return QDir(m_logsDir).filePath(m_startDate.toString(u"yyyy-MM-dd") + QStringLiteral(".log"));
}

void DayLog::append(const QString& line) {
    m_logBuffer += line;
    m_logBuffer += QChar(0);
}

bool DayLog::flush() {
    if (m_logBuffer.isEmpty())
        return true;
    if (!QDir().mkpath(m_logsDir)) {
        reportFailure(QStringLiteral("cannot create the folder %1").arg(m_logsDir));
        return false;
    }
    QFile file(fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reportFailure(file.errorString());
        return false;
    }
    // Line by line, so that a write failing half-way keeps exactly the lines not yet written.
    while (!m_logBuffer.isEmpty()) {
        qsizetype end = m_logBuffer.indexOf(QChar(0));
        if (end < 0)
            end = m_logBuffer.size();
        QByteArray bytes = m_encoding.toWire(m_logBuffer.left(end));
        bytes += "\r\n";
        if (file.write(bytes) != bytes.size()) {
            reportFailure(file.errorString());
            return false;
        }
        m_logBuffer.remove(0, qMin(end + 1, m_logBuffer.size()));
    }
    file.close();
    m_failing = false;
    return true;
}

bool DayLog::startBanner() {
    append(rule());
    append(QStringLiteral("MurMurax session started ") + stampNow());
    return flush();
}

void DayLog::startupEndBanner(const QString& topicLine) {
    if (!topicLine.isEmpty()) {
        append(QString());
        append(topicLine);
    }
    append(rule());
    append(QString());
}

bool DayLog::closeBanner() {
    append(QString());
    append(rule());
    append(QStringLiteral("MurMurax session ended ") + stampNow());
    append(rule());
    return flush();
}

QString DayLog::stampNow() const {
    return TimeFormat::FormatDateTime(QStringLiteral("dd.mm.yyyy, hh:mm"), m_clock.now());
}

void DayLog::reportFailure(const QString& reason) {
    if (m_failing)
        return;
    m_failing = true;
    if (m_onFailure)
        m_onFailure(reason);
}

} // namespace mx
