#pragma once

class QWidget;

namespace chiplore {

// Makes a shown window's title bar show nothing. Qt never hands an empty
// title to the window system: it puts the application's name in its place.
// On X11 this writes empty _NET_WM_NAME and WM_NAME properties to the
// window, which is what the window manager shows; elsewhere it does
// nothing. Call it once the window has its native window (from showEvent).
void ClearTitleBar(QWidget* window);

}  // namespace chiplore
