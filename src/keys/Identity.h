#pragma once

#include "KeyTypes.h"

#include <QString>

namespace mx {

// The own long-term key pair, made at the first start and kept owner-only in the keys folder.
struct Identity {
    KeyPair keys;
    bool created = false; // made just now
    bool stored = false;  // on disk (false: for this run only)
    QString error;        // why it could not be read or stored

    // Reads the pair from folder/identity, or makes and stores a new one when there is none.
    // A damaged file is left alone (it may be the user's only copy): the pair is then made for
    // this run only and error says why. An empty folder also gives a pair for this run only.
    static Identity loadOrCreate(const QString& folder);
    static QString fileName(const QString& folder);
};

} // namespace mx
