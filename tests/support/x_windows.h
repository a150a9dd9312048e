#pragma once
// The test display as the X server sees it, for end-to-end tests that check the
// program's window from outside.
#include <string>

namespace gh::test {

struct XWindowInfo {
  bool found = false;
  int width = 0, height = 0;
  unsigned long id = 0;
};

// The first window (depth-first from the root) whose name is exactly title.
XWindowInfo FindXWindow(const std::string& title);

// The colour (0xRRGGBB) the X server shows at (x, y) of that window, counted from its
// top left; -1 when there is no such window.
long XWindowPixel(const std::string& title, int x, int y);

}  // namespace gh::test
