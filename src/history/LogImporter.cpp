/*
 * Imports old day logs and private logs into the history store, one file per step. prepare reads
 * the import mark in meta: "done" ends at once, and an empty mark means a first run, so listFiles
 * records each qualifying file with its current size. prepare then loads that listing, adding
 * finished files to the done bytes and queuing the rest by path. step takes the next file;
 * importFile parses it and stores its lines together with the file's done mark. When the queue is
 * empty, step writes "done".
 */
#include "LogImporter.h"

#include "HistoryStore.h"
#include "LogLineParser.h"

#include <QDir>
#include <QFile>

namespace mx {

LogImporter::LogImporter(HistoryStore& store, QString logsDir)
    : m_store(store), m_logsDir(std::move(logsDir)) {}

bool LogImporter::prepare() {
    m_finished = m_store.meta(QLatin1String(DoneKey)) == u"done";
    if (m_finished)
        return false;
    // A "started" mark skips the listing, so a resumed import keeps the sizes recorded when it
    // began.
    if (m_store.meta(QLatin1String(DoneKey)).isEmpty() && !listFiles()) {
        m_finished = true;
        return false;
    }
    SqlStatement query(m_store.database(),
                       "SELECT path, size, done FROM import_files ORDER BY path");
    while (query.step() == SqlStatement::Step::Row) {
        const File file{query.text(0), query.integer(1)};
        m_totalBytes += file.size;
        if (query.integer(2))
            m_doneBytes += file.size;
        else
            m_files.append(file);
    }
    return true;
}

bool LogImporter::listFiles() {
    SqliteDatabase& db = m_store.database();
    SqlTransaction transaction(db);
    SqlStatement add(db, "INSERT OR IGNORE INTO import_files(path, size) VALUES (?, ?)");
    const QDir logs(m_logsDir);
    // The top folder holds day logs named "yyyy-MM-dd.log" and privs/ holds "<nick>
    // yyyy-MM-dd.log"; other .log files are ignored, and INSERT OR IGNORE keeps rows already
    // listed.
    for (const QString& folder : {QString(), QStringLiteral("privs/")}) {
        const QFileInfoList entries =
            QDir(logs.filePath(folder)).entryInfoList({QStringLiteral("*.log")}, QDir::Files);
        for (const QFileInfo& entry : entries) {
            const bool named = folder.isEmpty()
                                   ? LogLineParser::dayLogDate(entry.fileName()).has_value()
                                   : LogLineParser::privateLogName(entry.fileName()).has_value();
            if (!named)
                continue;
            add.bind(1, folder + entry.fileName());
            // The size at listing time is stored, and importFile reads no further, so lines
            // appended later are left out.
            add.bind(2, entry.size());
            add.run();
            add.reset();
        }
    }
    // The listed rows and the "started" mark are committed together.
    return transaction.began() &&
           m_store.setMeta(QLatin1String(DoneKey), QStringLiteral("started")) &&
           transaction.commit();
}

bool LogImporter::step() {
    if (m_finished)
        return false;
    if (m_files.isEmpty()) {
        m_store.setMeta(QLatin1String(DoneKey), QStringLiteral("done"));
        m_finished = true;
        return false;
    }
    const File file = m_files.takeFirst();
    // A failed file is still added to the done bytes so progress reaches the total; it keeps done
    // = 0, so the next prepare queues it again.
    if (!importFile(file))
        ++m_failedFiles;
    m_doneBytes += file.size;
    return true;
}

bool LogImporter::importFile(const File& file) {
    const bool isPrivate = file.path.startsWith(QStringLiteral("privs/"));
    // The name after the last slash goes to the parsers; the privs/ prefix alone decides public or
    // private.
    const QString name = file.path.section(u'/', -1);
    StoredLine conversation;
    QDate day;
    if (isPrivate) {
        const auto parsed = LogLineParser::privateLogName(name);
        if (!parsed)
            return false;
        conversation.kind = StoredLine::Private;
        conversation.partner = parsed->first;
        day = parsed->second;
    } else {
        // A day log whose name no longer parses gets an invalid date.
        day = LogLineParser::dayLogDate(name).value_or(QDate());
    }

    QFile source(QDir(m_logsDir).filePath(file.path));
    QByteArray bytes;
    if (source.open(QIODevice::ReadOnly))
        bytes = source.read(file.size);
    // A file that went away meanwhile has nothing left to import.
    const bool missing = !source.exists();

    QList<StoredLine> lines;
    int skipped = 0;
    qsizetype start = 0;
    // The bytes are split on '\n' and a trailing '\r' is dropped, so CRLF files parse the same; a
    // last line without a newline is still handled.
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray raw = bytes.mid(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        start = end + 1;
        const LogLineParser::Result result = LogLineParser::parse(raw, day);
        // NotChat lines such as banners are neither stored nor counted as skipped.
        if (result.kind == LogLineParser::Kind::Damaged) {
            ++skipped;
        } else if (result.kind == LogLineParser::Kind::Chat) {
            StoredLine line = result.line;
            line.kind = conversation.kind;
            line.partner = conversation.partner;
            lines.append(line);
        }
    }
    // A listed non-empty file that still exists but yields no bytes counts as failed and stays
    // unmarked.
    if (!missing && bytes.size() != file.size && bytes.isEmpty() && file.size > 0)
        return false;

    SqliteDatabase& db = m_store.database();
    SqlTransaction transaction(db);
    SqlStatement done(db, "UPDATE import_files SET done = 1 WHERE path = ?");
    done.bind(1, file.path);
    // The lines and the done mark commit together, and the counters move only after the commit.
    if (!transaction.began() || !m_store.insertRows(lines) || !done.run() || !transaction.commit())
        return false;
    m_imported += int(lines.size());
    m_skipped += skipped;
    return true;
}

} // namespace mx
