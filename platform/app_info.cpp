/*
 * Keeps the application title in a function-local string and mirrors it into the window caption.
 * Also moves the working folder to the executable's folder.
 */
#include "platform/app_info.h"

#include <unistd.h>

#include "platform/filesystem.h"
#include "platform/window.h"

namespace gh {

namespace {

std::string& Title() {
  static std::string title;
  return title;
}

}  // namespace

bool SetWorkingFolderToAppDir() { return chdir(AppDir().c_str()) == 0; }

const std::string& AppTitle() { return Title(); }

void SetAppTitle(const std::string& title) {
  Title() = title;
  SetWindowTitle(title);
}

}  // namespace gh
