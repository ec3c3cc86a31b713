/*
 * Reads typed values from the settings store for the start-up load. The to* helpers turn stored
 * variants into text, numbers or flags, or into nothing when they cannot. The default-taking
 * readers create missing values, while the present* readers only look at values that exist. Each
 * unreadable value adds one problem message that quotes the stored text.
 */
#include "SettingsReader.h"

namespace mx {

QString SettingsReader::usingDefault(const QString& defaultValue) {
    return QStringLiteral("the default \"%1\" is used").arg(defaultValue);
}

std::optional<QString> SettingsReader::toText(const QVariant& value) {
    // An INI line with unquoted commas reads back as a list: rejoin what the user typed.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    if (!value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<int> SettingsReader::toInteger(const QVariant& value) {
    const std::optional<QString> text = toText(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are allowed, so " 12 " reads as 12.
    const int number = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<bool> SettingsReader::toBoolean(const QVariant& value) {
    // Any whole number counts, and every value other than 0 is true. For example, "2" reads as
    // true, and after that only the words true and false are accepted.
    if (const std::optional<int> number = toInteger(value))
        return *number != 0;
    const std::optional<QString> text = toText(value);
    if (!text)
        return std::nullopt;
    const QString word = text->trimmed();
    if (word.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString SettingsReader::storedText(const QString& name) const {
    const QVariant value = m_store.value(name);
    // A value that cannot be shown as text is shown as its type name in parentheses.
    return toText(value).value_or(
        QStringLiteral("(%1)").arg(QString::fromLatin1(value.typeName())));
}

void SettingsReader::reportBadValue(const QString& name, const QString& expected,
                                    const QString& used) {
    m_problems.append(QStringLiteral("The setting \"%1\" holds \"%2\", which is not %3; %4 and the "
                                     "stored value is kept.")
                          .arg(name, storedText(name), expected, used));
}

QString SettingsReader::string(const QString& name, const QString& defaultValue) {
    if (!m_store.contains(name)) {
        // The default is written so that the store holds every value after loading.
        m_store.setValue(name, defaultValue);
        return defaultValue;
    }
    if (const std::optional<QString> text = toText(m_store.value(name)))
        return *text;
    reportBadValue(name, QStringLiteral("a text"), usingDefault(defaultValue));
    return defaultValue;
}

int SettingsReader::integer(const QString& name, int defaultValue) {
    if (!m_store.contains(name)) {
        m_store.setValue(name, defaultValue);
        return defaultValue;
    }
    if (const std::optional<int> number = toInteger(m_store.value(name)))
        return *number;
    reportBadValue(name, QStringLiteral("a whole number"),
                   usingDefault(QString::number(defaultValue)));
    return defaultValue;
}

bool SettingsReader::boolean(const QString& name, bool defaultValue) {
    if (!m_store.contains(name)) {
        // Booleans are created as 1 or 0, as the catalog stores them.
        m_store.setValue(name, defaultValue ? 1 : 0);
        return defaultValue;
    }
    if (const std::optional<bool> flag = toBoolean(m_store.value(name)))
        return *flag;
    reportBadValue(name, QStringLiteral("0 or 1"),
                   usingDefault(QString::number(int(defaultValue))));
    return defaultValue;
}

std::optional<QString> SettingsReader::presentString(const QString& name) {
    if (!m_store.contains(name))
        return std::nullopt;
    const std::optional<QString> text = toText(m_store.value(name));
    // A value that is present but cannot be read is reported. The caller still gets nothing and
    // keeps its own value.
    if (!text)
        reportBadValue(name, QStringLiteral("a text"), QStringLiteral("it is ignored"));
    return text;
}

std::optional<int> SettingsReader::presentInteger(const QString& name) {
    if (!m_store.contains(name))
        return std::nullopt;
    const std::optional<int> number = toInteger(m_store.value(name));
    if (!number)
        reportBadValue(name, QStringLiteral("a whole number"), QStringLiteral("it is ignored"));
    return number;
}

} // namespace mx
