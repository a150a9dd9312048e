#pragma once
// Where the running program lives and what it is called. The application folder is
// the executable's folder; the program makes it the working folder before anything
// else, so relative paths ("start.lua", the log file) resolve inside it.
#include <string>

namespace gh {

// Makes the executable's folder (AppDir, platform/filesystem.h) the working folder;
// false when that fails.
bool SetWorkingFolderToAppDir();

// The application title: the window caption and the caption of message boxes.
const std::string& AppTitle();
void SetAppTitle(const std::string& title);

}  // namespace gh
