/*
 * Runs sodium_init once per process through a function-local static.
 */
#include "Sodium.h"

#include <sodium.h>

namespace mx {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace mx
