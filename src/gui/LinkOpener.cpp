#include "LinkOpener.h"

#include "chat/LinkPolicy.h"
#include "shell/FrontEnd.h"
#include "shell/LanguageTable.h"

#include <QDesktopServices>

namespace mx {

bool OpenURL(const QString& link, FrontEnd& frontEnd, const LanguageTable& language) {
    const std::optional<QUrl> url = allowedLink(link);
    if (!url) {
        frontEnd.showError(language.LngToStr1(460, 0, link));
        return false;
    }
    if (QDesktopServices::openUrl(*url))
        return true;
    // No browser or mail program: said in a box rather than nothing happening.
    frontEnd.showError(language.LngToStr1(742, 0, link));
    return false;
}

} // namespace mx
