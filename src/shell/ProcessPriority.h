#pragma once

namespace mx {

// Asks for a higher scheduling priority for this process: above normal first and, when that is
// refused, high. On Linux those are nice values 5 and 10 below the current one, which needs the
// right to lower the nice value. False, with the priority unchanged, when both were refused.
bool raiseProcessPriority();
// Back to the normal class (on Linux the nice value the process had before it was raised).
bool normalProcessPriority();

} // namespace mx
