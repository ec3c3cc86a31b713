#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

// Runs a helper that checks with QVERIFY or QCOMPARE and ends the calling test when one of those
// checks failed: inside a helper the macros return only from the helper.
#define MX_CHECKED(call)                                                                           \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace mx::test {

// Collects the messages an error sink receives.
struct ErrorLog {
    QStringList messages;
    auto sink() {
        return [this](const QString& message) { messages.append(message); };
    }
};

// Bytes from a text literal that may contain NULs: bytes("a\0b") keeps all three.
template <qsizetype N> QByteArray bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

} // namespace mx::test
