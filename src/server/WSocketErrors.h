#pragma once

#include <QAbstractSocket>
#include <QString>

namespace mx {

class LanguageTable;

// The Windows Sockets error codes the session reports, and their readable texts.
namespace WSocketErrors {

inline constexpr int ConnectionReset = 10054;
inline constexpr int ConnectionRefused = 10061;
// A failure with no Windows Sockets counterpart; the socket's own text describes it.
inline constexpr int Unmapped = -1;

// "No error" for 0, the language text of a known code, else the code's digits. The code is taken
// as an unsigned 16-bit value.
QString WSocketErrorText(int code, const LanguageTable& language);

// The Windows Sockets code closest to a socket error. A close by the other side is 0 (a plain
// close). qtText refines the errors Qt reports under one name (unreachable, timed out).
int codeFor(QAbstractSocket::SocketError error, const QString& qtText);

} // namespace WSocketErrors
} // namespace mx
