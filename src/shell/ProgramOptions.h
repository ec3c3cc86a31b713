#pragma once

#include <QString>
#include <QStringList>

namespace mx {

// The options both programs take. Our own options begin with "--"; everything else ("-tray",
// "-nick NAME", "-pm1ap") is handed on as the program's traditional switches.
struct ProgramOptions {
    QString settingsFile;      // --settings FILE
    QString homeDir;           // --home DIR
    bool secondCopy = false;   // --second-copy
    bool json = false;         // --json (terminal)
    bool bell = false;         // --bell (terminal)
    bool tracePackets = false; // --trace-packets (terminal)
    QString downloadsDir;      // --downloads DIR (terminal)
    QString passwordFile;      // --password-file FILE (terminal): the server password
    bool help = false;
    QStringList switches; // traditional switches, in order
    QString error;        // set when the command line cannot be used

    static ProgramOptions parse(const QStringList& argumentsWithoutProgram);
    static QString helpText(bool terminal);
};

} // namespace mx
