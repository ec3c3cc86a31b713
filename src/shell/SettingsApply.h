#pragma once

#include "SettingsCatalog.h"

#include <QString>
#include <optional>

namespace mx {

class MXSession;

// Applies changed settings to the running program, for the options dialog and the typed
// ".set" alike: validation, the fixed order of the stores and their side effects.
class SettingsApply {
public:
    explicit SettingsApply(MXSession& session) : m_session(session) {}

    // The lists the choices come from: language files, skin folders, the machine's addresses
    // and the installed fonts.
    SettingChoices choices() const;

    // Stores every value of the draft in the catalog's order. A refused nick stops it before
    // anything is stored; the result is then that refusal's text. Empty when all went well,
    // else what failed.
    QString apply(SettingsDraft draft);

    // ".set NAME VALUE": one value through the same steps. Empty on success, else the error
    // (an unknown name or a bad value changes nothing). "Sounds/ADDRESS" is the per-person sound
    // of that address; an empty value removes it.
    QString set(const QString& name, const QString& valueText);
    // The current value as text; nothing when there is no such setting. A per-person sound that
    // is not set reads as empty.
    std::optional<QString> get(const QString& name) const;
    // The address of a "Sounds/ADDRESS" name; nothing for other names.
    static std::optional<QString> privSoundAddress(const QString& name);

    // The wire code page follows a new language while it is still the old language's own.
    static void followLanguage(SettingsDraft& draft, const QString& oldLanguage,
                               const QString& oldCodePage);

private:
    void createTodaysLog();
    void changePriority(bool higher);
    void restartKeepAlive();

    MXSession& m_session;
};

} // namespace mx
