#pragma once
// The test display as the X server sees it, for end-to-end tests that check the
// program's window from outside.
#include <string>

namespace gh::test {

struct XWindowInfo {
  bool found = false;
  int width = 0, height = 0;
};

// The first window (depth-first from the root) whose name is exactly title and, when
// pid is not 0, that the process pid made (tests running side by side share one display,
// and their windows can bear the same title).
XWindowInfo FindXWindow(const std::string& title, int pid = 0);

// The window the current GL context draws into keeps its own contents from now on, even
// where other windows of the shared display cover it (the server's backing store).
// False when there is no such window.
bool KeepCurrentGLWindowContents();
// The colour (0xRRGGBB) the X server holds at (x, y) of the current GL context's window,
// counted from its top left; -1 when it cannot be read. It is asked on the context's own
// connection, so the answer comes after everything the context sent before (a flip).
long CurrentGLWindowPixel(int x, int y);

// A black window of another connection laid over the whole of the current GL context's
// window for as long as it lives, as a test running beside may do.
class CoveringWindow {
public:
  CoveringWindow();
  ~CoveringWindow();
  CoveringWindow(const CoveringWindow&) = delete;
  CoveringWindow& operator=(const CoveringWindow&) = delete;
  bool Shown() const { return window_ != 0; }

private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace gh::test
