/*
 * Prints and changes settings for the terminal. Each printed setting goes out as a typed JSON
 * "setting" event and as a plain "NAME = TEXT" line, and a successful .set prints the value again
 * through the .get path.
 */
#include "SettingCommands.h"

#include "TerminalFrontEnd.h"
#include "shell/MXSession.h"
#include "shell/SettingsApply.h"

#include <QJsonObject>

namespace mx {
namespace {

void print(TerminalFrontEnd& frontEnd, const QString& name, const QJsonValue& typed,
           const QString& text) {
    frontEnd.printEvent({{QStringLiteral("event"), QStringLiteral("setting")},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("value"), typed}});
    frontEnd.printPlain(name + QStringLiteral(" = ") + text);
}

// The JSON value follows the rule's kind (boolean, integer or string), while the plain text uses
// the catalog's own formatting.
void printSetting(MXSession& session, TerminalFrontEnd& frontEnd, const SettingRule& rule) {
    const QVariant value = rule.read(session.settings());
    QJsonValue typed;
    if (rule.kind == SettingKind::Boolean)
        typed = value.toBool();
    else if (rule.kind == SettingKind::Integer)
        typed = value.toInt();
    else
        typed = value.toString();
    print(frontEnd, rule.name, typed, SettingsCatalog::toText(rule, value));
}

void printPrivSound(MXSession& session, TerminalFrontEnd& frontEnd, const QString& address) {
    const QString name = QStringLiteral("Sounds/") + address;
    // A private sound with no stored file prints as an empty string.
    const QString file = SettingsApply(session).get(name).value_or(QString());
    print(frontEnd, name, file, file);
}

} // namespace

void runGetCommand(MXSession& session, TerminalFrontEnd& frontEnd, const QString& name) {
    if (name.isEmpty()) {
        // With no name, every catalog setting is printed, then one "Sounds/ADDRESS" entry for each
        // PrivSounds row, whose address is in column 0.
        for (const SettingRule& rule : SettingsCatalog::all())
            printSetting(session, frontEnd, rule);
        TAdvancedArray& sounds = session.settings().PrivSounds();
        for (int row = 0; row < sounds.RowCount(); ++row)
            printPrivSound(session, frontEnd, sounds.GetCell(row, 0));
        return;
    }
    // A private-sound name is tried before the catalog; a name that neither recognizes gets error
    // 502.
    if (const std::optional<QString> address = SettingsApply::privSoundAddress(name))
        printPrivSound(session, frontEnd, *address);
    else if (const SettingRule* rule = SettingsCatalog::find(name))
        printSetting(session, frontEnd, *rule);
    else
        frontEnd.showError(session.language().LngToStr1(502, 0, name));
}

void runSetCommand(MXSession& session, TerminalFrontEnd& frontEnd, const QString& arguments) {
    // The value is the rest of the line after one blank: texts may hold blanks or be empty.
    const QString name = arguments.section(u' ', 0, 0);
    // For "Nick A B" the name is "Nick" and the value "A B"; an argument without a blank gives an
    // empty value.
    const QString value = arguments.section(u' ', 1);
    const QString error = SettingsApply(session).set(name, value);
    if (!error.isEmpty()) {
        frontEnd.showError(error);
        return;
    }
    // The setting is read back only after SettingsApply accepted it, so what is printed is the
    // value as now held.
    runGetCommand(session, frontEnd, name);
}

} // namespace mx
