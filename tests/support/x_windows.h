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

}  // namespace gh::test
