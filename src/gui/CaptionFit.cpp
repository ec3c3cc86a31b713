/*
 * A caption that fits, or whose skin gives it no width, comes back whole. Otherwise "..." is
 * appended and the characters before it go one by one ("Chat" becomes "Cha...", then "Ch...").
 * When none are left, only "..." remains.
 */
#include "CaptionFit.h"

namespace mx {

FittedCaption fitCaption(const QString& caption, int maxWidth, int skinCaptionWidth,
                         const std::function<int(const QString&)>& width) {
    if (skinCaptionWidth < 1 || width(caption) <= maxWidth)
        return {caption, false};
    QString text = caption + QStringLiteral("...");
    qsizetype kept = caption.size();
    while (kept > 0 && width(text) > maxWidth) {
        text.remove(kept - 1, 1);
        --kept;
    }
    return {text, true};
}

} // namespace mx
