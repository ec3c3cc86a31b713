#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace mx {

// What loading the settings needs from the machine, gathered in one place so tests can fake it.
struct SettingsEnvironment {
    QString programDir;      // folder of the program file, without a trailing separator
    QString programFilePath; // what the autostart entry starts
    QString computerName;
    QString userName;
    QString osVersionText;
    // Command-line parameters WITHOUT the program name (QCoreApplication::arguments().mid(1)).
    QStringList arguments;
    int userLanguageId = 0x0409; // Windows LANGID of the user's default language
    // The machine's IPv4 addresses; the first is the default "IPAddress".
    QStringList localIPv4Addresses;
    // Whether a font of that name is installed. Unset: every non-empty name counts as installed
    // (the core cannot ask the font database; the desktop program sets this).
    std::function<bool(const QString&)> fontInstalled;
    QString fallbackFontName = QStringLiteral("MS Sans Serif"); // the chat view's own font
    QString autostartFolder;

    // This machine and process; arguments and program paths come from QCoreApplication when one
    // exists.
    static SettingsEnvironment ofThisMachine();
};

} // namespace mx
