/*
 * Keeps keyboard, text and mouse state for the engine's input queries; InputHandleEvent fills it
 * from SDL events. All state lives in one function-local InputState: a down flag and a hit counter
 * per key code and button, a queue of typed characters, and the mouse position and wheel total.
 * Queries such as KeyHit, KeyDown, GetChar, MouseX and MouseHit first call PollSystem, then read
 * or consume that state. Hit counters and the character queue are consumed by reading; down flags
 * and positions are not.
 */
#include "platform/input.h"

#include <SDL.h>

#include <array>
#include <deque>

#include "platform/input_events.h"
#include "platform/window.h"

namespace gh {

namespace {

constexpr int kKeys = 256;
// Index 0 is never set, so an engine button number indexes the arrays directly. ButtonNumber gives
// 0 for any other SDL button, and such events are dropped.
constexpr int kButtons = 4;  // 1 left, 2 right, 3 middle

struct InputState {
  std::array<bool, kKeys> keyDown{};
  // Counts presses since the last KeyHit for that code. A held key counts once, however many
  // repeats arrive.
  std::array<int, kKeys> keyHits{};
  std::deque<int> chars;
  std::array<bool, kButtons> mouseDown{};
  std::array<int, kButtons> mouseHits{};
  int mouseX = 0, mouseY = 0, mouseZ = 0;
};

InputState& state() {
  static InputState s;
  return s;
}

// The keys that also have a side-less code (Shift 16, Control 17, Alt 18).
int SidelessCode(int code) {
  switch (code) {
    case 160:
    case 161: return 16;
    case 162:
    case 163: return 17;
    case 164:
    case 165: return 18;
    default: return 0;
  }
}

// Characters that typing gives without a text event.
int ControlCharForScancode(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: return 0;
  }
}

// Engine button number of an SDL button (SDL numbers middle 2 and right 3).
int ButtonNumber(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

void SetKey(int code, bool down, bool repeat) {
  InputState& s = state();
  // Each event updates both its own code and, for left or right Shift, Control and Alt, the shared
  // side-less code; left Shift, 160, also sets 16. Code 0, from an unmapped scancode, fails the
  // range check and changes nothing.
  for (int c : {code, SidelessCode(code)}) {
    if (c <= 0 || c >= kKeys) continue;
    if (down && !repeat && !s.keyDown[c]) ++s.keyHits[c];
    s.keyDown[c] = down;
  }
}

// Decodes UTF-8 text into character codes (16-bit, as engine strings hold them).
void QueueText(const char* text) {
  auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned cp = *p;
    // The lead byte gives the number of continuation bytes and keeps only its payload bits. For
    // "é" (C3 A9) the lead keeps 0x03, and the continuation below adds 0x29, giving 0xE9.
    int extra = cp < 0x80 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
    cp &= extra == 0 ? 0x7F : (0x3F >> extra);
    ++p;
    // A byte that is not a continuation stops the sequence early without being consumed, so it
    // starts the next character.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
    // Code points above 0xFFFF do not fit a 16-bit character and are dropped.
    if (cp <= 0xFFFF) state().chars.push_back(int(cp));
  }
}

bool InRange(int i, int n) { return i >= 0 && i < n; }

}  // namespace

int KeyCodeForScancode(int sc) {
  // Letters and digits map to their ASCII codes, so SDL_SCANCODE_C gives 67. F1 to F12 give 112 to
  // 123, and keypad 1 to 9 give 97 to 105.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 65 + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 49 + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return 48;
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    default: return 0;
  }
}

void InputHandleEvent(const SDL_Event& e) {
  InputState& s = state();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      SetKey(KeyCodeForScancode(e.key.keysym.scancode), down, e.key.repeat != 0);
      if (down) {
        // Key repeats queue the character again, unlike the hit counter, which ignores them.
        if (int c = ControlCharForScancode(e.key.keysym.scancode)) s.chars.push_back(c);
      }
      break;
    }
    case SDL_TEXTINPUT: QueueText(e.text.text); break;
    case SDL_MOUSEMOTION:
      s.mouseX = e.motion.x;
      s.mouseY = e.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = ButtonNumber(e.button.button);
      if (b == 0) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Only a change from up to down counts as a hit. The pointer position is also taken from the
      // button event.
      if (down && !s.mouseDown[b]) ++s.mouseHits[b];
      s.mouseDown[b] = down;
      s.mouseX = e.button.x;
      s.mouseY = e.button.y;
      break;
    }
    // With a flipped wheel the reported y is negated, so a given physical direction always moves
    // the total the same way.
    case SDL_MOUSEWHEEL: s.mouseZ += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y; break;
    default: break;
  }
}

// Also sets the mouse position and wheel total back to zero.
void InputReset() { state() = InputState{}; }

int KeyHit(int key) {
  PollSystem();
  if (!InRange(key, kKeys)) return 0;
  int n = state().keyHits[key];
  // Reading clears the count, so three presses give 3 now and 0 on the next call.
  state().keyHits[key] = 0;
  return n;
}

int KeyDown(int key) {
  PollSystem();
  return InRange(key, kKeys) && state().keyDown[key] ? 1 : 0;
}

int GetChar() {
  PollSystem();
  auto& chars = state().chars;
  // 0 stands for an empty queue.
  if (chars.empty()) return 0;
  int c = chars.front();
  chars.pop_front();
  return c;
}

int FlushKeys() {
  PollSystem();
  InputState& s = state();
  s.keyDown.fill(false);
  s.keyHits.fill(0);
  s.chars.clear();
  return 0;
}

// Keeps only the low byte, so Chr(0x1E9) gives the single char 0xE9.
std::string Chr(int code) { return std::string(1, char(code & 0xFF)); }

int MouseX() {
  PollSystem();
  return state().mouseX;
}

int MouseY() {
  PollSystem();
  return state().mouseY;
}

int MouseZ() {
  PollSystem();
  return state().mouseZ;
}

int MoveMouse(int x, int y) {
  if (SDL_Window* w = SDL_GL_GetCurrentWindow()) {
    SDL_WarpMouseInWindow(w, x, y);
    // The stored position is set at once, so MouseX and MouseY report the new place without
    // waiting for an event. Without a current GL window nothing moves or changes.
    state().mouseX = x;
    state().mouseY = y;
  }
  return 0;
}

int MouseHit(int button) {
  PollSystem();
  if (!InRange(button, kButtons)) return 0;
  int n = state().mouseHits[button];
  state().mouseHits[button] = 0;
  return n;
}

int MouseDown(int button) {
  PollSystem();
  return InRange(button, kButtons) && state().mouseDown[button] ? 1 : 0;
}

int FlushMouse() {
  PollSystem();
  InputState& s = state();
  s.mouseDown.fill(false);
  s.mouseHits.fill(0);
  return 0;
}

int HideMouse() {
  // Before the video subsystem is initialised the call is skipped, and 0 is still returned.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
  return 0;
}

int ShowMouse() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);
  return 0;
}

}  // namespace gh
