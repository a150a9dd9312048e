#pragma once
// Polled keyboard and mouse of the graphics window. Keys are numbered with the
// engine's key codes (the classic virtual-key numbers: 27 Escape, 13 Enter, 32 Space,
// 37-40 the arrows, 48-57 digits, 65-90 letters, 112-123 F1-F12, ...); mouse buttons
// are 1 left, 2 right, 3 middle. Without a window every query answers 0.
#include <string>

namespace gh {

// Times the key was pressed since the last KeyHit of that key (or FlushKeys).
int KeyHit(int key);
// 1 while the key is held.
int KeyDown(int key);
// The next typed character code, 0 when none is waiting.
int GetChar();
// Forgets held keys, pending hits and typed characters.
int FlushKeys();
// A one-character string of the code's low 8 bits.
std::string Chr(int code);

int MouseX();
int MouseY();
// The wheel position: +1 per notch away from the user.
int MouseZ();
int MoveMouse(int x, int y);
int MouseHit(int button);
int MouseDown(int button);
int FlushMouse();
int HideMouse();
int ShowMouse();

// The engine key code of a window-system scancode (SDL_Scancode), 0 when unmapped.
int KeyCodeForScancode(int scancode);

}  // namespace gh
