/*
 * Turns socket errors into Windows Sockets codes and turns those codes into readable texts from
 * the language table. Known codes are looked up in a table of single codes or in two contiguous
 * ranges; any other code is shown as its number. codeFor() uses Qt's error text to tell apart the
 * failures Qt reports only as NetworkError.
 */
#include "WSocketErrors.h"

#include "shell/LanguageTable.h"

#include <array>
#include <utility>

namespace mx::WSocketErrors {

QString WSocketErrorText(int code, const LanguageTable& language) {
    // Only the low 16 bits count: -1 becomes 65535, which matches no entry and is shown as
    // "65535".
    const int unsignedCode = code & 0xFFFF;
    if (unsignedCode == 0)
        return QStringLiteral("No error");
    static constexpr std::array<std::pair<int, int>, 10> single = {{{10004, 160},
                                                                    {10009, 161},
                                                                    {10013, 162},
                                                                    {10014, 163},
                                                                    {10022, 164},
                                                                    {10024, 165},
                                                                    {10091, 203},
                                                                    {10092, 204},
                                                                    {10093, 205},
                                                                    {11001, 206}}};
    for (const auto& [wsaCode, text] : single)
        if (unsignedCode == wsaCode)
            return language.LngToStr0(text, 0);
    // The codes in this range map in order onto consecutive entries: 10035 gives 166 and 10071
    // gives 202.
    if (unsignedCode >= 10035 && unsignedCode <= 10071)
        return language.LngToStr0(166 + unsignedCode - 10035, 0);
    // 11002 gives 207, 11003 gives 208 and 11004 gives 209.
    if (unsignedCode >= 11002 && unsignedCode <= 11004)
        return language.LngToStr0(207 + unsignedCode - 11002, 0);
    return QString::number(unsignedCode);
}

int codeFor(QAbstractSocket::SocketError error, const QString& qtText) {
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        // A close by the other side counts as a plain close, not a failure.
        return 0;
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::NetworkError:
        // Qt names unreachable networks and hosts, and connect time-outs, all "NetworkError".
        if (qtText.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            return 10060;
        if (qtText.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive))
            return 10051;
        if (qtText.contains(QLatin1String("reset"), Qt::CaseInsensitive))
            return ConnectionReset;
        // A NetworkError whose text matches none of the three phrases falls back to 10065.
        return 10065;
    default:
        // Any error not listed returns Unmapped, so the caller has to rely on Qt's text.
        return Unmapped;
    }
}

} // namespace mx::WSocketErrors
