#include "platform/window.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/app_info.h"
#include "platform/engine_error.h"
#include "platform/input_events.h"
#include "platform/object.h"

namespace gh {

namespace {

constexpr int kMaxWindowSide = 16384;

struct HookEntry {
  FlipHookFn fn;
  void* context;
  int priority;
};

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  int hertz = 60;
  int swapInterval = -2;  // not yet set
  bool terminate = false;
  bool focused = true;
  bool minimized = false;
  std::chrono::steady_clock::time_point nextPacedFlip{};
  std::vector<HookEntry> hooks;
  std::string error;
};

WindowState& state() {
  static WindowState s;
  return s;
}

// What the X server refused. Its refusals (a size it rejects, a mode it cannot set)
// arrive as errors, and the default handler, to which SDL passes them on, ends the
// process. They are kept and printed instead; the call that caused one fails.
struct XRefusals {
  int count = 0;
  std::string last;
};

XRefusals& xrefusals() {
  static XRefusals r;
  return r;
}

int KeepXError(Display* display, XErrorEvent* event) {
  char text[256] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  XRefusals& r = xrefusals();
  ++r.count;
  r.last = std::string(text) + " (X request " + std::to_string(int(event->request_code)) + ")";
  std::fprintf(stderr, "The X server refused a request: %s\n", r.last.c_str());
  return 0;
}

// Waits until the X server has handled what the window was sent; true when it refused
// any of it since the count was `before`.
bool XRefusedSince(int before, SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) XSync(info.info.x11.display, False);
  return xrefusals().count != before;
}

bool StartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Leave SIGINT and SIGTERM to their default action: a script that never asks
  // AppTerminate() must still stop on Ctrl-C or kill.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Before SDL's own handler, which passes errors on to the one it found.
  XSetErrorHandler(KeepXError);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool FindDisplayMode(int width, int height, int depth, int hertz, SDL_DisplayMode* found) {
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    if (m.w != width || m.h != height) continue;
    if (depth != 0 && int(SDL_BITSPERPIXEL(m.format)) != depth) continue;
    if (hertz != 0 && m.refresh_rate != 0 && m.refresh_rate != hertz) continue;
    if (found) *found = m;
    return true;
  }
  return false;
}

void ApplyMode(SDL_Window* w, int width, int height, int depth, int hertz) {
  if (depth == 0) {
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowSize(w, width, height);
    return;
  }
  SDL_DisplayMode mode;
  if (!FindDisplayMode(width, height, depth, hertz, &mode)) {
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    want.refresh_rate = hertz;
    if (!SDL_GetClosestDisplayMode(0, &want, &mode)) mode = want;
  }
  SDL_SetWindowDisplayMode(w, &mode);
  SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
}

// Remembers why no window could be made; returns 0 for the caller to pass on.
int Failed(const char* what) {
  state().error = std::string(what) + ": " + SDL_GetError();
  return 0;
}

// A window with a current GL context and its entry points.
bool TryCreateWindow(int width, int height, SDL_Window** window, SDL_GLContext* context) {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  const int refusals = xrefusals().count;
  SDL_Window* w = SDL_CreateWindow(AppTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL);
  if (!w) return Failed("no window");
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    Failed("no GL context");
    SDL_DestroyWindow(w);
    return false;
  }
  bool ok = true;
  if (XRefusedSince(refusals, w)) {
    state().error = "the X server refused the window: " + xrefusals().last;
    ok = false;
  } else if (SDL_GL_MakeCurrent(w, ctx) != 0) {
    ok = Failed("GL context not made current");
  } else if (GLenum glew = glewInit(); glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) {
    // GLEW reads the GL entry points first and the GLX extensions last. Under load the
    // X server's GLX display is now and then not reported yet; the window layer needs
    // no GLX extension of GLEW's (SDL sets the swap interval), so only GL counts.
    state().error = std::string("no GL entry points: ") + reinterpret_cast<const char*>(glewGetErrorString(glew)) +
                    " (" + std::to_string(static_cast<int>(glew)) + ")";
    ok = false;
  }
  if (!ok) {
    SDL_GL_MakeCurrent(w, nullptr);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    return false;
  }
  *window = w;
  *context = ctx;
  return true;
}

int CreateWindow(int width, int height, int depth, int hertz) {
  WindowState& s = state();
  if (!StartVideo()) return Failed("no video");
  SDL_Window* w = nullptr;
  SDL_GLContext ctx = nullptr;
  if (!TryCreateWindow(width, height, &w, &ctx)) return 0;
  s.window = w;
  s.context = ctx;
  s.error.clear();
  s.swapInterval = -2;
  if (depth != 0) ApplyMode(w, width, height, depth, hertz);
  SDL_StartTextInput();
  InputReset();
  return 1;
}

void SetSwapInterval(int interval) {
  WindowState& s = state();
  if (s.swapInterval == interval) return;
  SDL_GL_SetSwapInterval(interval);
  s.swapInterval = interval;
}

// Sleeps so that paced flips follow each other at the window's rate.
void PaceFrame() {
  WindowState& s = state();
  using clock = std::chrono::steady_clock;
  auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 /
                                                                                          std::max(1, s.hertz)));
  auto now = clock::now();
  if (s.nextPacedFlip > now) {
    std::this_thread::sleep_until(s.nextPacedFlip);
    s.nextPacedFlip += period;
  } else {
    s.nextPacedFlip = now + period;
  }
}

}  // namespace

int Graphics(int width, int height, int depth, int hertz, int /*flags*/) {
  WindowState& s = state();
  // SDL makes no window with a side beyond 16384, and X carries sizes as 16-bit numbers
  // (65536 reaches it as 0): such a size is the script's bad argument.
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
    s.error = "no window of size " + std::to_string(width) + " x " + std::to_string(height);
    ScriptInputError("Graphics: no window of " + std::to_string(width) + " x " + std::to_string(height) +
                     " can be made; each side must be 1 to " + std::to_string(kMaxWindowSide) + ".");
  }
  s.hertz = hertz > 0 ? hertz : 60;
  if (s.window) {
    const int refusals = xrefusals().count;
    ApplyMode(s.window, width, height, depth, hertz);
    if (XRefusedSince(refusals, s.window)) {
      s.error = "the X server refused the mode: " + xrefusals().last;
      return 0;
    }
    return 1;
  }
  return CreateWindow(width, height, depth, hertz);
}

int GraphicsModeExists(int width, int height, int depth, int hertz) {
  if (!StartVideo()) return 0;
  return FindDisplayMode(width, height, depth, hertz, nullptr) ? 1 : 0;
}

int GraphicsWidth() {
  int w = 0, h = 0;
  if (state().window) SDL_GL_GetDrawableSize(state().window, &w, &h);
  return w;
}

int GraphicsHeight() {
  int w = 0, h = 0;
  if (state().window) SDL_GL_GetDrawableSize(state().window, &w, &h);
  return h;
}

std::string GraphicsError() { return state().error; }

bool GraphicsOpen() { return state().context != nullptr; }

void EndGraphics() {
  WindowState& s = state();
  if (s.context) SDL_GL_DeleteContext(s.context);
  if (s.window) SDL_DestroyWindow(s.window);
  s.context = nullptr;
  s.window = nullptr;
  InputReset();
}

void SetWindowTitle(const std::string& title) {
  if (state().window) SDL_SetWindowTitle(state().window, title.c_str());
}

std::string WindowTitle() { return state().window ? std::string(SDL_GetWindowTitle(state().window)) : std::string(); }

int Flip(int sync) {
  WindowState& s = state();
  PollSystem();
  // Hooks may add hooks; walk a copy.
  std::vector<HookEntry> hooks = s.hooks;
  for (const HookEntry& h : hooks) h.fn(h.context);
  if (s.window) {
    SetSwapInterval(sync > 0 ? 1 : 0);
    if (sync < 0) PaceFrame();
    SDL_GL_SwapWindow(s.window);
  }
  GCSafePoint();
  return 0;
}

void AddFlipHook(FlipHookFn hook, void* context, int priority) {
  auto& hooks = state().hooks;
  auto at = std::find_if(hooks.begin(), hooks.end(), [&](const HookEntry& h) { return h.priority < priority; });
  hooks.insert(at, HookEntry{hook, context, priority});
}

void PollSystem() {
  WindowState& s = state();
  if (!s.window) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: s.terminate = true; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: s.terminate = true; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: s.focused = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: s.focused = false; break;
          case SDL_WINDOWEVENT_MINIMIZED: s.minimized = true; break;
          case SDL_WINDOWEVENT_RESTORED: s.minimized = false; break;
          default: break;
        }
        break;
      default: InputHandleEvent(e); break;
    }
  }
}

int AppTerminate() {
  PollSystem();
  return state().terminate ? 1 : 0;
}

int AppSuspended() {
  PollSystem();
  const WindowState& s = state();
  return (s.window && (s.minimized || !s.focused)) ? 1 : 0;
}

}  // namespace gh
