// An empty window title that stays empty on X11. Qt's X11 windows fall back to the
// application's name when their title is empty; the archive manager's title is empty on
// purpose after an archive failed to open, so the window's name properties are cleared
// directly. Does nothing on other platforms or before the window has a native handle.
#pragma once

class QWidget;

namespace kelvane2 {

void ClearNativeTitleWhenEmpty(QWidget& window);

}  // namespace kelvane2
