#pragma once

#include <QString>

namespace mx {

class MXSession;
class TerminalFrontEnd;

// ".get [NAME]" and ".set NAME VALUE": read and change a setting through the same checks and
// apply steps as the options dialog. Each value read or changed prints a "setting" event.
void runGetCommand(MXSession& session, TerminalFrontEnd& frontEnd, const QString& name);
void runSetCommand(MXSession& session, TerminalFrontEnd& frontEnd, const QString& arguments);

} // namespace mx
