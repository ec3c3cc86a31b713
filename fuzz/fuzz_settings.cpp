// libFuzzer target: a settings file with any content is loaded at start-up, then the file that
// load left behind is loaded again, as the next start does.
#include "shell/Settings.h"
#include "shell/SettingsEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// Built on the first call and kept for every later input, since Qt allows only one application
// object per process.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Each load gets the same fixed machine description, and every font counts as installed.
mx::SettingsEnvironment environment(const QString& dir) {
    mx::SettingsEnvironment environment;
    environment.programDir = dir;
    environment.programFilePath = dir + QStringLiteral("/murmurax");
    environment.autostartFolder = dir + QStringLiteral("/autostart");
    environment.computerName = QStringLiteral("FUZZ-PC");
    environment.userName = QStringLiteral("fuzz");
    environment.userLanguageId = 0x0415;
    environment.localIPv4Addresses = {QStringLiteral("10.0.0.1")};
    environment.fontInstalled = [](const QString&) { return true; };
    return environment;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    application();
    // The folder lives across inputs, so each input first removes the settings file and whatever
    // earlier inputs left under the two damaged names.
    static QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QFile::remove(ini);
    QFile::remove(ini + QStringLiteral(".damaged"));
    QFile::remove(ini + QStringLiteral(".damaged.2"));
    {
        QFile file(ini);
        // An input whose file cannot be written is skipped and returns as a pass.
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        // The inner scope ends the first Settings before the second opens the same file, as one
        // start ends before the next.
        mx::Settings settings(mx::Settings::openStore(ini));
        settings.LoadSettings(environment(dir.path()));
    }
    mx::Settings again(mx::Settings::openStore(ini));
    again.LoadSettings(environment(dir.path()));
    return 0;
}
