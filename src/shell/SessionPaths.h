#pragma once

#include <QString>

namespace mx {

// Where one copy finds its files. A test or a portable install points these elsewhere.
struct SessionPaths {
    QString programDir; // holds lngs/, skins/, sounds/
    QString logsDir;    // day logs; privs/ below it
    // The own key pair and the keys of others, owner-only; empty keeps keys for this run only.
    QString keysDir;
    // The history database; empty: "history.sqlite" beside the logs folder (in the user's data
    // folder for an installed program).
    QString historyPath;

    QString lngsDir() const { return programDir + QStringLiteral("/lngs"); }
    QString skinsDir() const { return programDir + QStringLiteral("/skins"); }
    QString soundsDir() const { return programDir + QStringLiteral("/sounds"); }
    QString privLogsDir() const { return logsDir + QStringLiteral("/privs"); }
    QString historyFile() const;

    // The program folder's logs/ when it can be written, else the user's data folder.
    static SessionPaths forProgramDir(const QString& programDir, const QString& userDataDir);

    // Where a program started from programDir finds its files: the --home folder when given (a
    // portable copy), else the program's own folder when it holds lngs/ (a build tree or an
    // unpacked copy), else the installed data in <prefix>/share/murmurax beside <prefix>/bin,
    // whose logs always go to the user's data folder. Keys live in the user's data folder, or
    // with a portable copy's other files.
    static SessionPaths locate(const QString& programDir, const QString& homeDir,
                               const QString& userDataDir);
};

} // namespace mx
