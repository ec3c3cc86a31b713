#include "WireText.h"

namespace mx {
namespace {

// The decoder converts every text as a whole, holding nothing back between calls. The encoder
// keeps its state only to report characters it could not hold.
constexpr auto kDecoderFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
constexpr auto kEncoderFlags = QStringConverter::Flag::Default;
const QString kFallback = QStringLiteral("windows-1252");

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

WireText::WireText(const QString& codePage) {
    setCodePage(codePage);
}

WireText& WireText::operator=(const WireText& other) {
    if (this != &other)
        setCodePage(other.m_name);
    return *this;
}

void WireText::setCodePage(const QString& codePage) {
    m_name = fromName(codePage).value_or(kFallback);
    renewEncoder();
    m_decoder = std::make_unique<QStringDecoder>(m_name.toLatin1().constData(), kDecoderFlags);
}

void WireText::renewEncoder() const {
    m_encoder = std::make_unique<QStringEncoder>(m_name.toLatin1().constData(), kEncoderFlags);
}

QString WireText::toText(const QByteArray& bytes) const {
    return m_decoder->decode(bytes);
}

QByteArray WireText::toWire(const QString& text) const {
    // Most chat text is ASCII, which every accepted code page keeps as it is.
    if (isAscii(text))
        return text.toLatin1();
    QByteArray bytes = m_encoder->encode(text);
    if (!m_encoder->hasError())
        return bytes;
    renewEncoder();
    return encodeEachCharacter(text);
}

// The converters put their own substitute (0x1A for the Windows pages) in place of a character
// they cannot hold, so the characters are converted one by one to put "?" there instead.
QByteArray WireText::encodeEachCharacter(const QString& text) const {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QByteArray one = m_encoder->encode(QStringView(text).mid(i, length));
        if (m_encoder->hasError()) {
            bytes += '?';
            renewEncoder();
        } else {
            bytes += one;
        }
        i += length - 1;
    }
    return bytes;
}

std::optional<QString> WireText::fromName(const QString& name) {
    const QByteArray latin = name.trimmed().toLatin1();
    if (latin.isEmpty() || !isAscii(name))
        return std::nullopt;
    QStringEncoder encoder(latin.constData(), kEncoderFlags);
    QStringDecoder decoder(latin.constData(), kDecoderFlags);
    if (!encoder.isValid() || !decoder.isValid())
        return std::nullopt;
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii.append(QChar(c));
    const QByteArray bytes = encoder.encode(ascii);
    if (bytes != ascii.toLatin1() || QString(decoder.decode(bytes)) != ascii)
        return std::nullopt;
    return QString::fromLatin1(decoder.name()).toLower();
}

QStringList WireText::commonCodePages() {
    QStringList names;
    for (int page = 1250; page <= 1258; ++page)
        names.append(QStringLiteral("windows-%1").arg(page));
    names.append(QStringLiteral("utf-8"));
    return names;
}

QString WireText::defaultFor(const QString& language) {
    if (language.compare(u"Polski", Qt::CaseInsensitive) == 0 ||
        language.compare(u"Romanian", Qt::CaseInsensitive) == 0)
        return QStringLiteral("windows-1250");
    return kFallback;
}

} // namespace mx
