#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mx {

// Converts between wire and file bytes and the text a person reads or types. Windows copies send
// their ANSI code page, so the code page is a setting; nothing else in the core converts text.
class WireText {
public:
    enum class CodePage { Windows1250, Windows1252, Utf8 };

    explicit WireText(CodePage page = CodePage::Windows1252) : m_page(page) {}

    CodePage codePage() const { return m_page; }
    void setCodePage(CodePage page) { m_page = page; }

    QString toText(const QByteArray& bytes) const;
    // Characters the code page cannot hold become "?", as on Windows.
    QByteArray toWire(const QString& text) const;

    // "windows-1250", "windows-1252", "utf-8"; unknown names give nothing.
    static std::optional<CodePage> fromName(const QString& name);
    static QString name(CodePage page);
    // windows-1250 for the Central European languages of the shipped files, else windows-1252.
    static CodePage defaultFor(const QString& language);

private:
    CodePage m_page;
};

} // namespace mx
