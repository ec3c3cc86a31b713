#pragma once

#include "protocol/WireText.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace mx {

// The numbered user-visible texts of the chosen language, each in a male and a female form.
// Filled once at start-up from "<lngs>/<language>.lng"; callers look texts up by number and fill
// the placeholders %1..%4.
class LanguageTable {
public:
    // The numbered texts, and room for the program's own texts above them.
    static constexpr int EntryCount = 1000;

    struct LngText {
        QString maleText;
        QString femaleText;
    };

    // Loads lngsDir/language.lng, or lngsDir/English.lng when the chosen file does not exist.
    // False when neither exists, or when the file found cannot be read. The caller's language
    // name is never changed by the fallback.
    bool LoadLanguageFile(const QString& lngsDir, const QString& language,
                          const QString& fallbackCodePage);

    // Replaces the table by the entries of a language file's content. The bytes are read as
    // UTF-8 when they are valid UTF-8, otherwise in fallbackCodePage (files made on Windows).
    void loadFromBytes(const QByteArray& content, const QString& fallbackCodePage);

    static QString decodeFileText(const QByteArray& content, const QString& fallbackCodePage);

    // Gender 1 selects the female form, anything else the male one. A number outside
    // 0..EntryCount-1 gives an empty text.
    QString LngToStr0(int n, int gender) const;
    QString LngToStr1(int n, int gender, const QString& p1) const;
    QString LngToStr2(int n, int gender, const QString& p1, const QString& p2) const;
    QString LngToStr3(int n, int gender, const QString& p1, const QString& p2,
                      const QString& p3) const;
    QString LngToStr4(int n, int gender, const QString& p1, const QString& p2, const QString& p3,
                      const QString& p4) const;

    // A text about count things: entry n is its form for one, n + 1 the form for a "few" (the
    // languages that have one, Polish 2-4, 22-24 ...; Romanian 0, 2-19, 101-119 ...) and n + 2
    // the form for other counts. The language file's entry PluralRule names its rule ("pl",
    // "ro"; anything else: one and other, as in English). %1 is the count, %2 p2.
    QString LngPlural(int n, qint64 count, const QString& p2 = {}) const;
    static constexpr int PluralRule = 887;

    // The file the last successful LoadLanguageFile read; empty before.
    QString loadedFilePath() const { return m_loadedFilePath; }

    static QString fallbackLanguage() { return QStringLiteral("English"); }

private:
    void clear();
    void parseLine(QStringView line);
    QString fill(int n, int gender, const QString* params, int paramCount) const;

    std::array<LngText, EntryCount> m_texts;
    QString m_loadedFilePath;
};

} // namespace mx
