#include "support/x_windows.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gh::test {

namespace {

// Other programs' windows come and go during the walk (tests run in parallel on one
// display); a request about a window that just vanished is no failure of ours.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool Search(Display* dpy, Window w, const std::string& title, XWindowInfo* info) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, w, &a)) return false;
      *info = XWindowInfo{true, a.width, a.height};
      return true;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = Search(dpy, children[i], title, info);
  if (children) XFree(children);
  return found;
}

}  // namespace

XWindowInfo FindXWindow(const std::string& title) {
  XWindowInfo info;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return info;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  Search(dpy, DefaultRootWindow(dpy), title, &info);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  XSetErrorHandler(previous);
  return info;
}

long XWindowPixel(unsigned long window, int x, int y) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  long colour = -1;
  if (XImage* image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
    colour = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  XSetErrorHandler(previous);
  return colour;
}

void RaiseXWindow(unsigned long window) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XRaiseWindow(dpy, window);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  XSetErrorHandler(previous);
}

unsigned long CurrentGLXWindow() { return glXGetCurrentDrawable(); }

}  // namespace gh::test
