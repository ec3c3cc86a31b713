#include "SettingCommands.h"

#include "TerminalFrontEnd.h"
#include "shell/MXSession.h"
#include "shell/SettingsApply.h"

#include <QJsonObject>

namespace mx {
namespace {

void printSetting(MXSession& session, TerminalFrontEnd& frontEnd, const SettingSpec& spec) {
    const QVariant value = spec.read(session.settings());
    QJsonValue typed;
    if (spec.kind == SettingKind::Boolean)
        typed = value.toBool();
    else if (spec.kind == SettingKind::Integer)
        typed = value.toInt();
    else
        typed = value.toString();
    frontEnd.printEvent({{QStringLiteral("event"), QStringLiteral("setting")},
                         {QStringLiteral("name"), spec.name},
                         {QStringLiteral("value"), typed}});
    frontEnd.printPlain(spec.name + QStringLiteral(" = ") + SettingsCatalog::toText(spec, value));
}

} // namespace

void runGetCommand(MXSession& session, TerminalFrontEnd& frontEnd, const QString& name) {
    if (name.isEmpty()) {
        for (const SettingSpec& spec : SettingsCatalog::all())
            printSetting(session, frontEnd, spec);
        return;
    }
    if (const SettingSpec* spec = SettingsCatalog::find(name))
        printSetting(session, frontEnd, *spec);
    else
        frontEnd.showError(session.language().LngToStr1(502, 0, name));
}

void runSetCommand(MXSession& session, TerminalFrontEnd& frontEnd, const QString& arguments) {
    // The value is the rest of the line after one blank: texts may hold blanks or be empty.
    const QString name = arguments.section(u' ', 0, 0);
    const QString value = arguments.section(u' ', 1);
    const QString error = SettingsApply(session).set(name, value);
    if (!error.isEmpty()) {
        frontEnd.showError(error);
        return;
    }
    printSetting(session, frontEnd, *SettingsCatalog::find(name));
}

} // namespace mx
