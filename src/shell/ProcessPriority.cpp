/*
 * Raises this process's scheduling priority and puts it back: on Windows through priority classes,
 * elsewhere through nice values. The POSIX branch records the nice value it saw at the first
 * raise, and normalProcessPriority returns to that value. Before any raise there is nothing to
 * restore, so it reports success.
 */
#include "ProcessPriority.h"

#include <QtGlobal>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <sys/resource.h>
#endif

namespace mx {

#ifdef Q_OS_WIN

bool raiseProcessPriority() {
    return SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS) ||
           SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
}

bool normalProcessPriority() {
    return SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

#else

namespace {
// The nice value before the first raise; lowering back to it needs no right.
std::optional<int> g_normalNice;
} // namespace

bool raiseProcessPriority() {
    // A nice value of -1 is valid, so errno is cleared first and only -1 with errno set counts as
    // a failed read.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
        return false;
    if (!g_normalNice)
        g_normalNice = current;
    for (const int step : {5, 10}) {
        // Clamped at -20. For example, a current value of -18 asks for -20 at both steps, and a
        // current value of -20 returns true with nothing changed.
        const int wanted = qMax(current - step, -20);
        if (wanted == current)
            return true;
        if (setpriority(PRIO_PROCESS, 0, wanted) == 0)
            return true;
    }
    return false;
}

bool normalProcessPriority() {
    if (!g_normalNice)
        return true;
    return setpriority(PRIO_PROCESS, 0, *g_normalNice) == 0;
}

#endif

} // namespace mx
