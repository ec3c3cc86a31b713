/*
 * Gathers text about the machine: the system version, host and user names, a Windows language
 * identifier and local IPv4 addresses. Each function stands alone and reads the system, the
 * environment or Qt at call time, keeping no state between calls. On Windows, osVersionText passes
 * platform 2 to windowsVersionText, so there only the NT branch of that table applies.
 */
#include "SystemInfo.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace mx::SystemInfo {

QString windowsVersionText(int platform, int major, int minor, quint32 build) {
    const QString version = QStringLiteral("%1.%2").arg(major).arg(minor);
    switch (platform) {
    case 0:
        return QStringLiteral("Windows ") + version;
    case 1:
        if (major == 4 && minor == 0)
            return QStringLiteral("Windows 95");
        if (major == 4 && minor == 10 && build == 0x040A07CEu)
            return QStringLiteral("Windows 98");
        if (major == 4 && minor == 10 && build == 0x040A08AEu)
            return QStringLiteral("Windows 98 SE");
        if (major == 4 && minor == 90)
            return QStringLiteral("Windows Me");
        // Unmatched 9x versions keep the full build number, for example major 4, minor 3, build 1
        // gives "Windows 9x ver 4.3 Build: 1".
        return QStringLiteral("Windows 9x ver %1 Build: %2").arg(version).arg(build);
    case 2:
        if (major == 5 && minor == 0)
            return QStringLiteral("Windows 2000");
        if (major == 5 && minor == 1)
            return QStringLiteral("Windows XP");
        if (major == 5 && minor == 2)
            return QStringLiteral("Windows 2003");
        if (major == 6 && minor == 0)
            return QStringLiteral("Windows Longhorn");
        // For example, major 10 and minor 0 give "Windows NT 10.0".
        return QStringLiteral("Windows NT ") + version;
    default:
        return {};
    }
}

QString osVersionText() {
#ifdef Q_OS_WIN
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    // A micro version Qt does not know is -1; qMax turns it into 0 so the unsigned cast cannot
    // wrap to a huge build number.
    return windowsVersionText(2, current.majorVersion(), current.minorVersion(),
                              quint32(qMax(0, current.microVersion())));
#else
    const QString kernel = QSysInfo::kernelVersion();
    const QString name = QSysInfo::prettyProductName();
    // Without a kernel version only the product name is returned.
    return kernel.isEmpty() ? name : name + QStringLiteral(", kernel ") + kernel;
#endif
}

QString computerName() {
    return QSysInfo::machineHostName();
}

QString userName() {
    // The first non-empty variable wins, in this order; a variable that is set but empty counts as
    // unset.
    for (const char* variable : {"USERNAME", "USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
#ifdef Q_OS_UNIX
    // A service or a bare session sets none of them: the account's own name.
    if (const passwd* account = getpwuid(getuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    // Empty when no variable is set and, off Unix, no account lookup follows.
    return {};
}

int windowsLanguageId(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::Polish:
        return 0x0415;
    case QLocale::Romanian:
        return 0x0418;
    case QLocale::German:
        return 0x0407;
    case QLocale::French:
        return 0x040C;
    case QLocale::Czech:
        return 0x0405;
    case QLocale::Hungarian:
        return 0x040E;
    case QLocale::English:
        // Only English picks a variant by territory; any other territory, such as the United
        // States, falls to 0x0409.
        switch (locale.territory()) {
        case QLocale::UnitedKingdom:
            return 0x0809;
        case QLocale::Australia:
            return 0x0C09;
        case QLocale::Canada:
            return 0x1009;
        case QLocale::Ireland:
            return 0x1809;
        default:
            return 0x0409;
        }
    default:
        return 0x0409;
    }
}

QStringList localIPv4Addresses() {
    QStringList addresses;
    QStringList loopback;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        // An interface that is down contributes nothing, not even its loopback address.
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            (address.isLoopback() ? loopback : addresses).append(address.toString());
        }
    }
    return addresses.isEmpty() ? loopback : addresses;
}

} // namespace mx::SystemInfo
