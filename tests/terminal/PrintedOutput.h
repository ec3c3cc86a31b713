/*
 * Captures what a front end writes to two FILE streams backed by anonymous temporary files, which
 * a test reads back as bytes. Copying is deleted because two copies would close the same streams
 * twice.
 */
#pragma once

#include <QByteArray>
#include <cstdio>

namespace mx::test {

// What a front end printed to its output and error streams (two temporary files).
struct PrintedOutput {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    PrintedOutput() = default;
    PrintedOutput(const PrintedOutput&) = delete;
    PrintedOutput& operator=(const PrintedOutput&) = delete;
    ~PrintedOutput() {
        std::fclose(out);
        std::fclose(err);
    }
    static QByteArray read(std::FILE* file) {
        // Flushing and rewinding make each read return everything written so far from the start,
        // not only output written since the last read.
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, file))
            bytes.append(buffer, qsizetype(n));
        return bytes;
    }
    QByteArray output() const { return read(out); }
    QByteArray errors() const { return read(err); }
};

} // namespace mx::test
