#include "WireText.h"

#include <QHash>

namespace mx {
namespace {

#include "CodePageTables.inc"

const char16_t* upperHalf(WireText::CodePage page) {
    return page == WireText::CodePage::Windows1250 ? kCp1250 : kCp1252;
}

const QHash<char16_t, char>& reverseTable(WireText::CodePage page) {
    static const auto build = [](const char16_t* table) {
        QHash<char16_t, char> reverse;
        for (int i = 0; i < 128; ++i)
            reverse.insert(table[i], char(0x80 + i));
        return reverse;
    };
    static const QHash<char16_t, char> cp1250 = build(kCp1250);
    static const QHash<char16_t, char> cp1252 = build(kCp1252);
    return page == WireText::CodePage::Windows1250 ? cp1250 : cp1252;
}

} // namespace

QString WireText::toText(const QByteArray& bytes) const {
    if (m_page == CodePage::Utf8)
        return QString::fromUtf8(bytes);
    const char16_t* table = upperHalf(m_page);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = quint8(bytes[i]);
        out[i] = b < 0x80 ? QChar(char16_t(b)) : QChar(table[b - 0x80]);
    }
    return text;
}

QByteArray WireText::toWire(const QString& text) const {
    if (m_page == CodePage::Utf8)
        return text.toUtf8();
    const auto& reverse = reverseTable(m_page);
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bytes[i] = c < 0x80 ? char(c) : reverse.value(c, '?');
    }
    return bytes;
}

std::optional<WireText::CodePage> WireText::fromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == u"windows-1250" || n == u"cp1250")
        return CodePage::Windows1250;
    if (n == u"windows-1252" || n == u"cp1252")
        return CodePage::Windows1252;
    if (n == u"utf-8" || n == u"utf8")
        return CodePage::Utf8;
    return std::nullopt;
}

QString WireText::name(CodePage page) {
    switch (page) {
    case CodePage::Windows1250:
        return QStringLiteral("windows-1250");
    case CodePage::Utf8:
        return QStringLiteral("utf-8");
    case CodePage::Windows1252:
        break;
    }
    return QStringLiteral("windows-1252");
}

WireText::CodePage WireText::defaultFor(const QString& language) {
    if (language.compare(u"Polski", Qt::CaseInsensitive) == 0 ||
        language.compare(u"Romanian", Qt::CaseInsensitive) == 0)
        return CodePage::Windows1250;
    return CodePage::Windows1252;
}

} // namespace mx
