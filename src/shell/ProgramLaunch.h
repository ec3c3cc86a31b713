#pragma once

#include "shell/ProgramOptions.h"
#include "shell/SessionPaths.h"
#include "shell/Settings.h"
#include "shell/SettingsEnvironment.h"
#include "shell/SingleInstance.h"

#include <memory>

namespace mx {

// What both programs prepare before a session exists: the settings store, the single-instance
// claim, the program's folders and the machine's description.
struct ProgramLaunch {
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SingleInstance> instance;
    SessionPaths paths;
    SettingsEnvironment environment;
    // False when another copy runs under the same name and --second-copy was not given; that
    // copy has been asked to come to the front.
    bool mayRun = true;

    static ProgramLaunch prepare(const ProgramOptions& options);
    // The line that tells the user why this copy stopped when mayRun is false.
    QString alreadyRunningMessage() const;
};

} // namespace mx
