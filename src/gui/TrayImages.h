#pragma once

#include <QImage>

namespace mx {

// The tray's two pictures, drawn in code: 0 the normal icon, 1 the icon that says something
// happened while the window was hidden. Any other index or a size below 1 gives a null image.
QImage TrayIconImage(int index, int size = 32);

} // namespace mx
