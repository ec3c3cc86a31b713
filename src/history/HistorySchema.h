#pragma once

#include <QString>

namespace mx {

class SqliteDatabase;

// The database layout as numbered steps. The version lives in the file (user_version); each
// step runs in one transaction, so a file is always at one version or the next.
class HistorySchema {
public:
    static int latestVersion();

    enum class Result { Ready, NewerThanProgram, Failed };
    // Brings the database up to the latest version; *error says why it failed.
    static Result upgrade(SqliteDatabase& db, QString* error);
    static int version(SqliteDatabase& db, bool* ok);
};

} // namespace mx
