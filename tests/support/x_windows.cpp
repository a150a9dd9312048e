/*
 * Queries X11 for the tests. FindXWindow opens its own display connection and walks the window
 * tree depth-first from the root, looking for a window with a given title and, optionally, a given
 * process id. The other functions act on the window of SDL's current GL context, reaching it
 * through SDL's own connection via SDL_GetWindowWMInfo. CoveringWindow puts a black window without
 * decorations over that GL window on a separate connection, and removes it when destroyed.
 */
#include "support/x_windows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gh::test {

namespace {

// Other programs' windows come and go during the walk (tests run in parallel on one
// display); a request about a window that just vanished is no failure of ours.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The process that made the window, as the window says (0 when it does not).
long WindowPid(Display* dpy, Window w) {
  // With only_if_exists True no atom is created: None means no client has set the property.
  const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", True);
  if (pidAtom == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  // Asks for one 32-bit item; Xlib hands format-32 items back as longs, even where long is 64
  // bits, so the value is read as a long.
  if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

bool Search(Display* dpy, Window w, const std::string& title, int pid, XWindowInfo* info) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    // A pid of 0 matches any process; the name is freed before any further request.
    bool match = title == name && (pid == 0 || WindowPid(dpy, w) == pid);
    XFree(name);
    if (match) {
      XWindowAttributes a;
      // A match whose attributes cannot be read counts as not found, and its children are not
      // searched.
      if (!XGetWindowAttributes(dpy, w, &a)) return false;
      *info = XWindowInfo{true, a.width, a.height};
      return true;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  // Depth-first, stopping at the first match; info is written only on a match.
  for (unsigned i = 0; i < n && !found; ++i) found = Search(dpy, children[i], title, pid, info);
  if (children) XFree(children);
  return found;
}

// The connection and the window of the current GL context's window (SDL's own: the
// context presents its frames through that connection).
bool CurrentGLWindow(Display** dpy, Window* window) {
  SDL_Window* current = SDL_GL_GetCurrentWindow();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Only an X11 window under SDL yields a connection; under any other video driver these functions
  // report failure.
  if (!current || !SDL_GetWindowWMInfo(current, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *dpy = info.info.x11.display;
  *window = info.info.x11.window;
  return *dpy && *window;
}

}  // namespace

XWindowInfo FindXWindow(const std::string& title, int pid) {
  XWindowInfo info;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return info;
  // Xlib's error handler is process-wide: XSync flushes pending requests so their errors reach the
  // ignoring handler, and the previous handler returns after the connection closes.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  Search(dpy, DefaultRootWindow(dpy), title, pid, &info);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  XSetErrorHandler(previous);
  return info;
}

bool KeepCurrentGLWindowContents() {
  Display* dpy = nullptr;
  Window window = 0;
  if (!CurrentGLWindow(&dpy, &window)) return false;
  XSetWindowAttributes attributes{};
  // Backing store Always asks the server to keep the window's contents while it is covered, so
  // that CurrentGLWindowPixel can still read them back.
  attributes.backing_store = Always;
  XChangeWindowAttributes(dpy, window, CWBackingStore, &attributes);
  XSync(dpy, False);
  return true;
}

long CurrentGLWindowPixel(int x, int y) {
  Display* dpy = nullptr;
  Window window = 0;
  if (!CurrentGLWindow(&dpy, &window)) return -1;
  long colour = -1;
  if (XImage* image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
    // Only the low 24 bits of the pixel are kept; -1 is returned when no image could be read.
    colour = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  return colour;
}

CoveringWindow::CoveringWindow() {
  Display* gl = nullptr;
  Window covered = 0;
  if (!CurrentGLWindow(&gl, &covered)) return;
  XWindowAttributes a;
  Window child;
  int x = 0, y = 0;
  // The GL window's size and its position on the root let the cover land exactly over it.
  if (!XGetWindowAttributes(gl, covered, &a) ||
      !XTranslateCoordinates(gl, covered, DefaultRootWindow(gl), 0, 0, &x, &y, &child))
    return;
  // The cover is made on a connection of its own, which the destructor closes.
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  display_ = dpy;
  XSetWindowAttributes attributes{};
  // override_redirect keeps a window manager from moving or decorating the cover.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
  window_ = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(a.width), unsigned(a.height), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(dpy, window_);
  // XSync makes sure the server has mapped the cover before the constructor returns.
  XSync(dpy, False);
}

CoveringWindow::~CoveringWindow() {
  auto* dpy = static_cast<Display*>(display_);
  // display_ stays null when construction gave up early, and then nothing is destroyed.
  if (!dpy) return;
  if (window_) XDestroyWindow(dpy, window_);
  XCloseDisplay(dpy);
}

}  // namespace gh::test
