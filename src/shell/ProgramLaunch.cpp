/*
 * Prepares what a program needs before a session exists. It opens the settings store, derives the
 * single-instance name from it, claims that name, locates the folders and describes the machine.
 * The store is moved into Settings only after singleInstanceName has read it, because the name
 * depends on the stored LAN mode and server address.
 */
#include "ProgramLaunch.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace mx {

ProgramLaunch ProgramLaunch::prepare(const ProgramOptions& options) {
    ProgramLaunch launch;
    auto store = Settings::openStore(options.settingsFile);
    const QString instanceName = Settings::singleInstanceName(*store);
    launch.settings = std::make_unique<Settings>(std::move(store));
    launch.instance = std::make_unique<SingleInstance>(instanceName);
    // A refused claim still lets this copy run when --second-copy was given.
    launch.mayRun = launch.instance->claim() || options.secondCopy;

    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    launch.paths =
        SessionPaths::locate(QCoreApplication::applicationDirPath(), options.homeDir, userData);
    launch.environment = SettingsEnvironment::ofThisMachine();
    // The environment takes the located program folder in place of the machine's own, plus the
    // traditional switches in their order.
    launch.environment.programDir = launch.paths.programDir;
    launch.environment.arguments = options.switches;
    return launch;
}

QString ProgramLaunch::alreadyRunningMessage() const {
    return QStringLiteral("MurMurax is already running (%1); it was asked to come to the front. "
                          "Use --second-copy to start another copy anyway.")
        .arg(instance->serverName());
}

} // namespace mx
