/*
 * Collects the program's paths and arguments and the machine's name, user, system, language,
 * addresses and autostart folder into one environment value.
 */
#include "SettingsEnvironment.h"

#include "Autostart.h"
#include "SystemInfo.h"

#include <QCoreApplication>
#include <QLocale>

namespace mx {

SettingsEnvironment SettingsEnvironment::ofThisMachine() {
    SettingsEnvironment environment;
    // Without an application object, the program paths stay empty and the arguments list stays
    // empty.
    if (QCoreApplication::instance()) {
        environment.programDir = QCoreApplication::applicationDirPath();
        environment.programFilePath = QCoreApplication::applicationFilePath();
        environment.arguments = QCoreApplication::arguments().mid(1);
    }
    environment.computerName = SystemInfo::computerName();
    environment.userName = SystemInfo::userName();
    environment.osVersionText = SystemInfo::osVersionText();
    environment.userLanguageId = SystemInfo::windowsLanguageId(QLocale::system());
    environment.localIPv4Addresses = SystemInfo::localIPv4Addresses();
    environment.autostartFolder = Autostart::defaultFolder();
    return environment;
}

} // namespace mx
