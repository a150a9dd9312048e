#include "support/x_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gh::test {

namespace {

bool Search(Display* dpy, Window w, const std::string& title, XWindowInfo* info) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) {
      XWindowAttributes a;
      XGetWindowAttributes(dpy, w, &a);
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
  Search(dpy, DefaultRootWindow(dpy), title, &info);
  XCloseDisplay(dpy);
  return info;
}

}  // namespace gh::test
