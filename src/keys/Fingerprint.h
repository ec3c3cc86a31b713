#pragma once

#include "KeyTypes.h"

#include <QString>

namespace mx {

// A public key's fingerprint for comparing by voice: eight groups of five digits taken from
// the key's BLAKE2b hash, e.g. "04211 93650 ...".
QString Fingerprint(const PublicKey& key);

} // namespace mx
