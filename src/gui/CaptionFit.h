#pragma once

#include <QString>
#include <functional>

namespace mx {

struct FittedCaption {
    QString text;
    // Shortened: the window shows the full caption as the hint of its caption and title bar.
    bool shortened = false;
};

// A private window's caption cut to maxWidth pixels (width measures a text): when it is wider and
// the skin gives the caption any width at all, "..." goes after it and the characters in front of
// the "..." are removed one by one until it fits (or none is left).
FittedCaption fitCaption(const QString& caption, int maxWidth, int skinCaptionWidth,
                         const std::function<int(const QString&)>& width);

} // namespace mx
