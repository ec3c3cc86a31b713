#pragma once

#include <QString>

namespace mx {

class FrontEnd;
class LanguageTable;

// Opens a chat link with the desktop's handler when it is a web or mail address; any other link
// is refused with a message. False when refused or when the desktop could not open it.
bool OpenURL(const QString& link, FrontEnd& frontEnd, const LanguageTable& language);

} // namespace mx
