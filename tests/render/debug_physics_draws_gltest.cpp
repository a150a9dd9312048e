// How many GL draws the physics outlines take: one for all bodies, not one per polygon
// (hundreds for a model's mesh shape, again for every camera). glBegin is counted by
// standing in for GL's own in this binary.
#include <dlfcn.h>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "tests/render/camera_gl_support.h"

namespace {

int beginCalls = 0;

}  // namespace

extern "C" void glBegin(GLenum mode) {
  using Begin = void (*)(GLenum);
  static const auto real = reinterpret_cast<Begin>(dlsym(RTLD_NEXT, "glBegin"));
  ++beginCalls;
  real(mode);
}

namespace gh::test {

TEST_F(CameraGL, DebugPhysicsDrawsAllOutlinesInOneDraw) {
  // Six faces each, and a body whose entity is hidden, which is left out.
  Ref<TBody> a = CreateBodyBox(2, 2, 2, nullptr);
  a->SetPositionf(-4, 0, 10, 1);
  Ref<TBody> b = CreateBodyBox(1, 3, 1, nullptr);
  b->SetPositionf(4, 0, 10, 1);
  b->SetMass(1);
  Ref<TBody> hidden = CreateBodyBox(1, 1, 1, nullptr);
  hidden->Hide();
  RenderWorld(0);
  beginCalls = 0;
  camera->DrawPhysics();
  EXPECT_EQ(beginCalls, 1);
}

}  // namespace gh::test
