#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace mx {

// What the program tells about the machine it runs on: names, addresses, system version.
namespace SystemInfo {

// Text for a Windows version record (platform id 0 Win32s, 1 Windows 9x, 2 NT); empty for other
// platforms. Build is the whole 32-bit value the system reports.
QString windowsVersionText(int platform, int major, int minor, quint32 build);

// This machine's text: the Windows table on Windows; elsewhere the distribution's name and the
// kernel, for example "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
QString osVersionText();

QString computerName();
QString userName();

// Windows language identifier (LANGID) of a locale, for example 0x0415 for Polish; 0x0409 for a
// language without an entry.
int windowsLanguageId(const QLocale& locale);

// IPv4 addresses of the interfaces that are up, in the system's order. Loopback addresses come
// only when there is nothing else, as the host name lookup of a machine without a network does.
QStringList localIPv4Addresses();

} // namespace SystemInfo
} // namespace mx
