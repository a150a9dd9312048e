// The window layer for real: an SDL window with a GL context under the test display,
// the flip hook chain, and polled input fed through the window system's event queue.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_info.h"
#include "platform/input.h"
#include "platform/window.h"
#include "support/x_windows.h"

// Last: the X headers define short macro names (None, Bool, Status).
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace gh {
namespace {

class WindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    SetAppTitle("Gearhaven");
    ASSERT_EQ(Graphics(1360, 768, 0, 60, 0), 1) << SDL_GetError();
  }
  void SetUp() override {
    PollSystem();
    FlushKeys();
    FlushMouse();
  }
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    Push(e);
  }
  static void Button(int sdlButton, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = Uint8(sdlButton);
    e.button.x = 10;
    e.button.y = 20;
    Push(e);
  }
};

TEST_F(WindowTest, OpensTheRequestedWindowWithACurrentContext) {
  EXPECT_TRUE(GraphicsOpen());
  EXPECT_EQ(GraphicsWidth(), 1360);
  EXPECT_EQ(GraphicsHeight(), 768);
  EXPECT_EQ(WindowTitle(), "Gearhaven");
  ASSERT_NE(glGetString(GL_VERSION), nullptr);
  // A second Graphics call keeps the context and takes the new size.
  ASSERT_EQ(Graphics(640, 480), 1);
  PollSystem();
  EXPECT_EQ(GraphicsWidth(), 640);
  ASSERT_EQ(Graphics(1360, 768), 1);
  PollSystem();
  EXPECT_EQ(GraphicsWidth(), 1360);
}

TEST_F(WindowTest, GraphicsModesOfTheDisplay) {
  SDL_DisplayMode desktop;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(GraphicsModeExists(desktop.w, desktop.h), 1);
  EXPECT_EQ(GraphicsModeExists(desktop.w, desktop.h, int(SDL_BITSPERPIXEL(desktop.format))), 1);
  EXPECT_EQ(GraphicsModeExists(1234, 567), 0);
}

TEST_F(WindowTest, TitleChangesFollowTheApplicationTitle) {
  SetAppTitle("Other");
  EXPECT_EQ(WindowTitle(), "Other");
  SetAppTitle("Gearhaven");
}

TEST_F(WindowTest, FlipRunsHooksByPriorityThenInOrderAdded) {
  static std::vector<std::string> calls;
  calls.clear();
  static std::string a = "a", b = "b", c = "c";
  auto record = [](void* ctx) { calls.push_back(*static_cast<std::string*>(ctx)); };
  AddFlipHook(record, &a, 0);
  AddFlipHook(record, &b, 5);
  AddFlipHook(record, &c, 0);
  EXPECT_EQ(Flip(0), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "c"}));
  Flip(1);
  Flip(-1);
  EXPECT_EQ(calls.size(), 9u);
}

TEST_F(WindowTest, FlipPresentsTheBackBuffer) {
  // What was drawn into the back buffer is what the X server holds for the window after
  // each flip. The window keeps its own contents, so that the windows of tests running
  // beside this one cannot change what is read; one of them covers it on purpose.
  ASSERT_TRUE(test::KeepCurrentGLWindowContents());
  test::CoveringWindow cover;
  ASSERT_TRUE(cover.Shown());
  for (long colour : {0x00FF00L, 0xFF0000L}) {
    glClearColor(float(colour >> 16) / 255, float((colour >> 8) & 255) / 255, float(colour & 255) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Flip(0);
    EXPECT_EQ(test::CurrentGLWindowPixel(5, 5), colour);
  }
}

TEST_F(WindowTest, ARefusedXRequestDoesNotEndTheProcess) {
  // The X server answers a window of width 0 with an error, whose default handler ends
  // the process; the window layer keeps it, and the window goes on.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info)) << SDL_GetError();
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  XResizeWindow(info.info.x11.display, info.info.x11.window, 0, 0);
  XSync(info.info.x11.display, 0);
  ASSERT_EQ(Graphics(800, 600), 1) << GraphicsError();
  PollSystem();
  EXPECT_EQ(GraphicsWidth(), 800);
  ASSERT_EQ(Graphics(1360, 768), 1);
  PollSystem();
}

TEST_F(WindowTest, KeyHitsCountPressesAndKeyDownFollowsTheKey) {
  Key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(KeyDown(27), 1);
  Key(SDL_SCANCODE_ESCAPE, false);
  Key(SDL_SCANCODE_ESCAPE, true);
  Key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_EQ(KeyDown(27), 0);
  EXPECT_EQ(KeyHit(27), 2);
  EXPECT_EQ(KeyHit(27), 0);
  // Both the side-specific and the side-less shift codes are held.
  Key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(KeyDown(160), 1);
  EXPECT_EQ(KeyDown(16), 1);
  FlushKeys();
  EXPECT_EQ(KeyDown(16), 0);
  // Out-of-range codes are no keys.
  EXPECT_EQ(KeyDown(-1), 0);
  EXPECT_EQ(KeyHit(100000), 0);
}

TEST_F(WindowTest, TypedCharactersQueueForGetChar) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "a\xC3\xA9");  // "a", e-acute
  Push(e);
  Key(SDL_SCANCODE_RETURN, true);
  EXPECT_EQ(GetChar(), 'a');
  EXPECT_EQ(GetChar(), 0xE9);
  EXPECT_EQ(GetChar(), 13);
  EXPECT_EQ(GetChar(), 0);
}

TEST_F(WindowTest, MouseButtonsWheelAndPosition) {
  Button(SDL_BUTTON_RIGHT, true);
  EXPECT_EQ(MouseDown(2), 1);
  EXPECT_EQ(MouseDown(3), 0);
  EXPECT_EQ(MouseX(), 10);
  EXPECT_EQ(MouseY(), 20);
  Button(SDL_BUTTON_RIGHT, false);
  EXPECT_EQ(MouseHit(2), 1);
  EXPECT_EQ(MouseHit(2), 0);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 2;
  Push(w);
  int z = MouseZ();
  Push(w);
  EXPECT_EQ(MouseZ(), z + 2);
  MoveMouse(100, 50);
  EXPECT_EQ(MouseX(), 100);
  EXPECT_EQ(MouseY(), 50);
}

TEST_F(WindowTest, CloseRequestSetsAppTerminate) {
  EXPECT_EQ(AppTerminate(), 0);
  SDL_Event e{};
  e.type = SDL_QUIT;
  Push(e);
  EXPECT_EQ(AppTerminate(), 1);
}

}  // namespace
}  // namespace gh
