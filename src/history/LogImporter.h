#pragma once

#include <QString>
#include <QStringList>

namespace mx {

class HistoryStore;

// The one-time import of the day logs and private logs into the history, a file per step.
// The files and their sizes are listed once and kept in the database, and each file's lines
// go in with its "done" mark in one transaction: an import cut short resumes where it stopped
// and never stores a line twice, and lines written to today's log after the listing (which
// the history records by itself) are left out.
class LogImporter {
public:
    LogImporter(HistoryStore& store, QString logsDir);

    // Lists the files the first time; false when the import already finished (or failed).
    bool prepare();
    // Imports the next file; false when none is left (the import is then marked finished).
    bool step();
    bool finished() const { return m_finished; }
    // Files left to import.
    bool hasWork() const { return !m_files.isEmpty(); }

    qint64 totalBytes() const { return m_totalBytes; }
    qint64 doneBytes() const { return m_doneBytes; }
    int importedLines() const { return m_imported; }
    // Lines that were neither chat nor banners: damaged bytes, foreign text.
    int skippedLines() const { return m_skipped; }
    // Files that could not be read or written.
    int failedFiles() const { return m_failedFiles; }

    static constexpr char DoneKey[] = "import";

private:
    struct File {
        QString path; // relative to the logs folder
        qint64 size = 0;
    };
    bool listFiles();
    bool importFile(const File& file);

    HistoryStore& m_store;
    QString m_logsDir;
    QList<File> m_files;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
    int m_imported = 0;
    int m_skipped = 0;
    int m_failedFiles = 0;
    bool m_finished = false;
};

} // namespace mx
