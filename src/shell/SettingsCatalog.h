#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace mx {

class LanguageTable;
class Settings;

enum class SettingKind {
    Boolean, // stored as 1 or 0
    Integer, // bounded by minimum..maximum
    Text,    // at most maximum characters when maximum > 0
    Choice,  // one entry of a list the running program knows (languages, skins, addresses ...)
    Font     // the name of an installed font
};

// Where the lists of a choice come from; the front ends and tests fill it.
struct SettingChoices {
    std::function<QStringList()> languages;
    std::function<QStringList()> skins;
    std::function<QStringList()> addresses;
    // Unset: every non-empty name counts as installed (a terminal has no font database).
    std::function<bool(const QString&)> fontInstalled;
};

// One setting a user may change, by its stored value name.
struct SettingRule {
    QString name;
    SettingKind kind = SettingKind::Text;
    int minimum = 0;
    int maximum = 0;
    // Choice: the fixed entries, or the entries the running program lists.
    QStringList fixedChoices;
    std::function<QStringList(const SettingChoices&)> choices;
    // The in-memory value: bool, int or QString.
    std::function<QVariant(const Settings&)> read;
    // Field and store; the caller syncs the store and announces the change.
    std::function<void(Settings&, const QVariant&)> write;
    // Choice: also takes any other name this knows, as the name it returns (code pages: every
    // name the converters know, as at start-up).
    std::function<std::optional<QString>(const QString&)> otherChoice = {};

    QStringList choiceList(const SettingChoices& lists) const;
};

// Every value of a dialog or a typed command before it is applied: name -> bool, int or QString,
// and the per-person sounds as rows of (address, wav file).
struct SettingsDraft {
    QHash<QString, QVariant> values;
    QList<std::pair<QString, QString>> privSounds;

    QVariant value(const QString& name) const { return values.value(name); }
};

// The settings users may change, in the order in which applying stores them. Adding a setting
// here gives it validation, ".get"/".set" and a place in the apply order; the dialog places it
// with one more row of its own page table.
class SettingsCatalog {
public:
    static const QList<SettingRule>& all();
    // By name, ignoring case; nullptr when there is no such setting.
    static const SettingRule* find(const QString& name);

    static SettingsDraft draftOf(const Settings& settings);
    // The value as a typed command shows it: numbers, 1/0, text as stored.
    static QString toText(const SettingRule& rule, const QVariant& value);
    // The typed text as a value of the setting, or nothing with *error set (a language text).
    static std::optional<QVariant> parse(const SettingRule& rule, const QString& text,
                                         const SettingChoices& lists, const LanguageTable& language,
                                         QString* error);

    // Writes one value: field and store, then the change signal when it differs.
    static void write(Settings& settings, const SettingRule& rule, const QVariant& value);
    // Replaces the "Sounds" group and PrivSounds() by the rows.
    static void writePrivSounds(Settings& settings, const QList<std::pair<QString, QString>>& rows);
};

} // namespace mx
