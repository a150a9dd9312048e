#pragma once
// The application on top of the engine: the start sequence that brings the modules
// up, opens the window, creates the first world and hands control to "start.lua",
// which owns the frame loop.
#include <string>

namespace gh {

// The window the application opens.
inline constexpr int kAppWindowWidth = 1360;
inline constexpr int kAppWindowHeight = 768;
inline constexpr int kAppWindowHertz = 60;
inline constexpr const char* kAppTitle = "Gearhaven";

// The program's entry into application code; runs once.
int AppEntry();
// The start sequence; runs once. Returns 0 when "start.lua" has returned.
int AppStartup();
// Runs a Lua file (relative to the working folder) in the global Lua state. A load or
// run error shows its message and ends the program with exit code 1.
int RunStartScript(const std::string& path);
// Defines the application's six script functions in the global Lua state.
int RegisterAppCommands();

}  // namespace gh
