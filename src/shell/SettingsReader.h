#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

namespace mx {

// Typed reads from the settings store for the start-up load. A missing value is created with its
// default. A value that cannot be read as its type gives the default in memory, keeps the stored
// text untouched and adds one message to problems().
class SettingsReader {
public:
    explicit SettingsReader(QSettings& store) : m_store(store) {}

    QString string(const QString& name, const QString& defaultValue);
    int integer(const QString& name, int defaultValue);
    bool boolean(const QString& name, bool defaultValue);

    // Values that are read only when present; nothing is created.
    std::optional<QString> presentString(const QString& name);
    std::optional<int> presentInteger(const QString& name);

    // The stored text of a value of a type the caller checks itself.
    QString storedText(const QString& name) const;
    // used: what happens instead, for example usingDefault(...) or "it is ignored".
    void reportBadValue(const QString& name, const QString& expected, const QString& used);
    static QString usingDefault(const QString& defaultValue);

    const QStringList& problems() const { return m_problems; }

    // Integer and boolean parsing of a stored value; nothing when it is not of that type.
    static std::optional<int> toInteger(const QVariant& value);
    static std::optional<bool> toBoolean(const QVariant& value);
    static std::optional<QString> toText(const QVariant& value);

private:
    QSettings& m_store;
    QStringList m_problems;
};

} // namespace mx
