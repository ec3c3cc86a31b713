#include "ProcessPriority.h"

#include <QtGlobal>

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

#else

bool raiseProcessPriority() {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
        return false;
    for (const int step : {5, 10}) {
        const int wanted = qMax(current - step, -20);
        if (wanted == current)
            return true;
        if (setpriority(PRIO_PROCESS, 0, wanted) == 0)
            return true;
    }
    return false;
}

#endif

} // namespace mx
