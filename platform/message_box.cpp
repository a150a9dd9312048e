/*
 * Notify shows an SDL message box when dialogs are enabled. It writes the text to standard error
 * when they are not, or when SDL reports a failure. OpenURL prints the address instead of opening
 * it while dialogs are off.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app_info.h"

namespace gh {

namespace {

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void ToStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

bool DialogsEnabled() {
  const char* off = std::getenv("GEARHAVEN_NO_DIALOGS");
  // Any non-empty value other than "0" turns dialogs off; an empty value or "0" leaves them to the
  // display check.
  if (off && std::strcmp(off, "0") != 0 && *off) return false;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

int Notify(const std::string& text, int serious) {
  if (DialogsEnabled()) {
    Uint32 flags = serious ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // The current GL window is passed as the parent. Any nonzero result from SDL falls through to
    // standard error.
    if (SDL_ShowSimpleMessageBox(flags, AppTitle().c_str(), text.c_str(), SDL_GL_GetCurrentWindow()) == 0) {
      return 0;
    }
  }
  ToStandardError(text);
  return 0;
}

int OpenURL(const std::string& url) {
  if (!DialogsEnabled()) {
    ToStandardError("Open URL: " + url);
    return 0;
  }
  // The address travels as one argument to the desktop's opener, never through a shell.
  return SDL_OpenURL(url.c_str()) == 0 ? 1 : 0;
}

}  // namespace gh
