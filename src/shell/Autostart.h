#pragma once

#include <QString>

namespace mx {

// The entry that starts the program hidden in the tray at log-on: an XDG autostart file
// "murmurax.desktop" (on Windows the "MurMurax" value of the user's Run key). An existing entry is
// never rewritten, so one that points at an older copy of the program stays as it is.
class Autostart {
public:
    // folder: where autostart entries live ($XDG_CONFIG_HOME/autostart); unused on Windows.
    Autostart(QString folder, QString programFilePath);

    static QString defaultFolder();
    static constexpr char FileName[] = "murmurax.desktop";

    QString entryPath() const;
    bool exists() const;
    // Creates the entry when on and missing, removes it when off. False with a message in *error
    // when that failed; the program path is refused when it cannot be written as one command.
    bool setEnabled(bool on, QString* error = nullptr) const;

    // The desktop file's Exec line for a program path: the quoted path, a blank and "-tray".
    static QString execLine(const QString& programFilePath);

private:
    QString m_folder;
    QString m_programFilePath;
};

} // namespace mx
