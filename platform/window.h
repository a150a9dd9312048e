#pragma once
// The graphics window: one window with an OpenGL context, the buffer swap with its
// hook chain, and the message pump. Video starts only when the window opens, so code
// that never opens a window (unit tests) needs no display.
#include <string>

namespace gh {

// Opens the graphics window with a GL context made current: depth 0 is windowed,
// any other depth full screen at that mode; hertz is the refresh rate for full screen
// and the pace of Flip(-1). flags is reserved. When a window is already open it takes
// the new size and mode and keeps its GL context. Returns 1 on success, 0 when no
// window could be made (no display, no GL, the X server refused it). A side outside 1
// to 16384 is refused (a script error). Nothing the X server refuses, then or later,
// ends the process: it is printed, and the Graphics call that caused it gives 0.
int Graphics(int width, int height, int depth = 0, int hertz = 60, int flags = 0);
// 1 when the display offers the mode (depth 0 matches any depth, hertz 0 any rate).
int GraphicsModeExists(int width, int height, int depth = 0, int hertz = 0);
// The window's drawable size in pixels; 0 while no window is open.
int GraphicsWidth();
int GraphicsHeight();
// Why the last Graphics call made no window; "" after a success.
std::string GraphicsError();
// True while a window with a current GL context exists.
bool GraphicsOpen();
// Closes the window and its GL context.
void EndGraphics();
// Caption of the open window (the application title sets it).
void SetWindowTitle(const std::string& title);
// The open window's caption as the window system has it; empty without a window.
std::string WindowTitle();

// Presents the frame. The flip hooks run first (highest priority first, then in the
// order they were added); then the back buffer is swapped: sync 0 at once, sync > 0
// waiting for the vertical blank, sync < 0 paced to the rate given to Graphics.
int Flip(int sync = 0);
using FlipHookFn = void (*)(void* context);
void AddFlipHook(FlipHookFn hook, void* context, int priority);

// Handles the window system's pending messages (input, close requests, focus).
void PollSystem();
// 1 once the user asked the window (or the program) to close.
int AppTerminate();
// 1 while the window is minimised or has lost the focus.
int AppSuspended();

}  // namespace gh
