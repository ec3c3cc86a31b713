#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <memory>
#include <optional>

namespace mx {

// Converts between wire and file bytes and the text a person reads or types. Windows copies send
// their ANSI code page, so the code page is a setting; nothing else in the core converts text.
// Code pages are named as Qt's converters (ICU on Debian) know them: "windows-1250",
// "windows-1251", "cp1252", "KOI8-R", "utf-8"...; the canonical name is in lower case.
class WireText {
public:
    // The canonical name of a code page fromName() accepted; anything else gives windows-1252.
    explicit WireText(const QString& codePage = QStringLiteral("windows-1252"));
    WireText(const WireText& other) : WireText(other.m_name) {}
    WireText& operator=(const WireText& other);

    const QString& codePage() const { return m_name; }
    void setCodePage(const QString& codePage);

    QString toText(const QByteArray& bytes) const;
    // Characters the code page cannot hold become "?", as on Windows.
    QByteArray toWire(const QString& text) const;

    // The canonical (lower-case) name of a code page the converters know and that keeps ASCII as it
    // is (the packet separators and commands are ASCII); nothing for any other name.
    static std::optional<QString> fromName(const QString& name);
    // The names a user picks from: windows-1250 to windows-1258 and utf-8 (any other name
    // fromName() accepts may still be typed into the settings file).
    static QStringList commonCodePages();
    // windows-1250 for the Central European languages of the shipped files, else windows-1252.
    static QString defaultFor(const QString& language);

private:
    QByteArray encodeEachCharacter(const QString& text) const;
    void renewEncoder() const;

    QString m_name;
    // Stateless: every call converts a whole text, so nothing is held back between calls.
    // Made in place and never moved: the ICU converter keeps a pointer to their state. An
    // encoder that met a character it cannot hold keeps reporting an error, so it is replaced.
    mutable std::unique_ptr<QStringEncoder> m_encoder;
    std::unique_ptr<QStringDecoder> m_decoder;
};

} // namespace mx
