/*
 * Turns starting the program at log-on on or off and reports whether it is set. On Windows this is
 * a value in the current user's Run registry key; elsewhere it is a desktop-entry file in the
 * folder given to the constructor. setEnabled only creates a missing entry or removes an existing
 * one, and never rewrites one that is already there. On the desktop-entry side the program path is
 * checked for control characters and quoted by execLine before anything is written. Failures come
 * back as false, with a message through the optional error pointer.
 */
#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace mx {

namespace {

#ifdef Q_OS_WIN
// NativeFormat with a HKEY_CURRENT_USER path makes QSettings read and write the registry directly,
// so no administrator rights are needed.
QSettings runKey() {
    return QSettings(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
        QSettings::NativeFormat);
}
#endif

// Lets callers fail in one statement; the message is written only when the caller passed somewhere
// to put it.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

#ifndef Q_OS_WIN
// Any code unit below 0x20, such as a newline, would break the line-based desktop entry, so such
// paths are refused.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20; });
}
#endif

} // namespace

Autostart::Autostart(QString folder, QString programFilePath)
    : m_folder(std::move(folder)), m_programFilePath(std::move(programFilePath)) {}

// On Linux this is usually ~/.config/autostart, the folder desktop sessions scan at log-on.
QString Autostart::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString Autostart::entryPath() const {
    return QDir(m_folder).filePath(QLatin1StringView(FileName));
}

// Example: /opt/a$b%c becomes "/opt/a\\$b%%c" -tray in the file.
QString Autostart::execLine(const QString& programFilePath) {
    // Inside double quotes the desktop-entry format escapes " ` $ \ with a backslash; the value
    // itself escapes backslashes once more, and a literal % is written %%.
    QString quoted;
    for (const QChar c : programFilePath) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return u'"' + quoted + QStringLiteral("\" -tray");
}

#ifdef Q_OS_WIN

bool Autostart::exists() const {
    return runKey().contains(QStringLiteral("MurMurax"));
}

bool Autostart::setEnabled(bool on, QString* error) const {
    QSettings key = runKey();
    const QString name = QStringLiteral("MurMurax");
    if (on && !key.contains(name))
        key.setValue(name, u'"' + QDir::toNativeSeparators(m_programFilePath) +
                               QStringLiteral("\" -tray"));
    else if (!on && key.contains(name))
        key.remove(name);
    // Flushes before the status check, so a registry write that failed shows up as an error here
    // instead of being lost.
    key.sync();
    if (key.status() != QSettings::NoError)
        return fail(error, QStringLiteral("The Run key could not be changed."));
    return true;
}

#else

bool Autostart::exists() const {
    return QFile::exists(entryPath());
}

bool Autostart::setEnabled(bool on, QString* error) const {
    const QString path = entryPath();
    // Turning off an entry that does not exist counts as success.
    if (!on) {
        if (QFile::exists(path) && !QFile::remove(path))
            return fail(error, QStringLiteral("The autostart entry %1 could not be removed.")
                                   .arg(QDir::toNativeSeparators(path)));
        return true;
    }
    if (QFile::exists(path))
        return true;
    if (m_programFilePath.isEmpty() || hasControlCharacter(m_programFilePath))
        return fail(error, QStringLiteral("The program path \"%1\" cannot be used in an autostart "
                                          "entry.")
                               .arg(m_programFilePath));
    if (!QDir().mkpath(m_folder))
        return fail(error, QStringLiteral("The autostart folder %1 could not be created.")
                               .arg(QDir::toNativeSeparators(m_folder)));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-written entry behind.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=MurMurax\n"
                                             "Exec=") +
                              execLine(m_programFilePath) +
                              QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
        file.write(entry.toUtf8());
        if (file.commit())
            return true;
    }
    return fail(error, QStringLiteral("The autostart entry %1 could not be written: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
}

#endif

} // namespace mx
