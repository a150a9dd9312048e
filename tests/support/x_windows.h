#pragma once
// The test display as the X server sees it, for end-to-end tests that check the
// program's window from outside.
#include <string>

namespace gh::test {

struct XWindowInfo {
  bool found = false;
  int width = 0, height = 0;
};

// The first window (depth-first from the root) whose name is exactly title.
XWindowInfo FindXWindow(const std::string& title);

// The colour (0xRRGGBB) the X server shows at (x, y) of a window, counted from its top
// left; -1 when it cannot be read.
long XWindowPixel(unsigned long window, int x, int y);
// Raises the window above the others on the display (tests running side by side share
// one display, and a covered window shows their pixels, not its own).
void RaiseXWindow(unsigned long window);
// The X window the current GL context draws into; 0 when none.
unsigned long CurrentGLXWindow();

}  // namespace gh::test
