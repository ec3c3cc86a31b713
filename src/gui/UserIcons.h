#pragma once

#include <QImage>
#include <QPixmap>

namespace mx {

// The user list's image strip, drawn in code: index 0..20 as listed in room/UserStatus.h (status
// icons 0-13, private typing 14, not in the room 15, plain reserve discs 16-19, relay server 20).
// size is the edge in pixels; an index outside the strip or a size below 1 gives a null image.
QImage UserIconImage(int index, int size = 16);
// Needs a QGuiApplication, as every QPixmap does.
QPixmap UserIcon(int index, int size = 16);
// All icons side by side, index 0 at the left, on a transparent background.
QImage UserIconStrip(int size = 16);

} // namespace mx
