#pragma once

#include "protocol/WireText.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace mx {

class Clock;

// The public chat log: "<logsDir>/<start-up date as yyyy-mm-dd>.log". Lines collect in
// LogBuffer, each followed by a NUL, and flush() (every second, and at close) appends them to
// the file as CR LF lines, opening and closing the file each time.
//
// Text is written in the given code page; on Linux the system's encoding is UTF-8, the default.
// A missing logs folder is created again. When the file cannot be written the lines stay in
// the buffer for the next attempt, which continues a line cut short where it stopped, and the
// failure sink hears about it once: again only after a later flush has succeeded and a new
// failure begins.
//
// Every entry stays on one line: line breaks inside it are written as "\r", "\n"... Lines
// appended between startBanner() and startupEndBanner() (the own join) follow the banner.
class DayLog {
public:
    // reason: the file system's error text; the caller shows "<Cant write to log file>".
    using FailureSink = std::function<void(const QString& reason)>;

    DayLog(const Clock& clock, QString logsDir, const QString& codePage = QStringLiteral("utf-8"),
           FailureSink onFailure = {});

    QString fileName() const;
    QDate startDate() const { return m_startDate; }

    // One entry; line breaks in it are shown escaped.
    void append(const QString& line);
    // Writes the pending lines; true when nothing is left pending.
    bool flush();

    const QString& LogBuffer() const { return m_logBuffer; }
    bool hasPending() const { return !m_logBuffer.isEmpty(); }

    // 55 "=" and "MurMurax session started dd.mm.yyyy, hh:mm", written at once.
    bool startBanner();
    // The end of start-up: an empty line and the topic line when a topic is known, then 55 "="
    // and an empty line.
    void startupEndBanner(const QString& topicLine);
    // Pending lines, an empty line, 55 "=", "MurMurax session ended dd.mm.yyyy, hh:mm", 55 "=".
    bool closeBanner();

    static QString rule() { return QString(55, u'='); }

private:
    void appendLine(const QString& line);
    void releaseHeldLines();
    QString stampNow() const;
    void reportFailure(const QString& reason);

    const Clock& m_clock;
    QString m_logsDir;
    WireText m_encoding;
    FailureSink m_onFailure;
    QDate m_startDate;
    QString m_logBuffer;
    // Bytes of the first buffered line that already reached the file.
    qsizetype m_writtenOfFirstLine = 0;
    bool m_bannerOpen = false;
    QStringList m_heldLines;
    bool m_failing = false;
};

} // namespace mx
