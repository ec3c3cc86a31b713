#pragma once

namespace mx {

// Initialises libsodium once; false when the library cannot run on this machine.
bool SodiumReady();

} // namespace mx
