// A tower of boxes six high, whose weight the solve carries from the ground up in a
// last pass, that a fast box comes down on.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kSide = 0.4f, kThick = 0.1f;
constexpr int kHigh = 6;

// A body's place as its matrix holds it (the last row).
struct Frame {
  float m[16];
  explicit Frame(TBody* body) { NewtonBodyGetMatrix(body->LibraryBody(), m); }
  const float* Place() const { return m + 12; }
};

using StackedPiles = FastBodiesTest;

// A box coming down at 8 m/s on a tower resting on the floor: the box it hits takes
// the blow and passes it down. Held on the box under it as if resting, it would stop
// dead and leave the box coming down to go into it deeper than an impact lets two
// boxes 10 cm thick overlap (a quarter of their half thickness, 12.5 mm); a tower not
// carried from the ground up rests sunk into itself.
TEST_F(StackedPiles, ABoxComingDownFastOnATowerStopsOnItsTop) {
  Ref<TBody> floor = Typed(CreateBodyBox(10, 1, 10, nullptr));
  floor->SetPositionf(0, -0.5f, 0, 1);
  std::vector<Ref<TBody>> boxes;
  for (int i = 0; i < kHigh; ++i) {
    Ref<TBody> box = Typed(CreateBodyBox(kSide, kThick, kSide, nullptr));
    box->SetPositionf(0, kThick / 2 + float(i) * kThick, 0, 1);
    box->SetMass(1);
    boxes.push_back(box);
  }
  Steps(30);
  Ref<TBody> falling = Typed(CreateBodyBox(kSide, kThick, kSide, nullptr));
  falling->SetPositionf(0, 1.5f, 0, 1);
  falling->SetMass(1);
  const float down[3] = {0, -8, 0};
  SetBodyVelocity(falling.get(), down, 1);
  TBody* top = boxes.back().get();
  float into = 0;  // the deepest the falling box went into the top one (m)
  for (int step = 0; step < 60; ++step) {
    UpdateWorld(1);
    into = std::max(into, Frame(top).Place()[1] + kThick - Frame(falling.get()).Place()[1]);
  }
  const float rest = float(kHigh) * kThick + kThick / 2;
  std::printf("came down %.5f m into the top box, rests at %.5f m\n", double(into),
              double(Frame(falling.get()).Place()[1]));
  EXPECT_LT(into, 0.0125f) << "the falling box went into the top of the tower";
  EXPECT_NEAR(Frame(falling.get()).Place()[1], rest, 0.002f);
}

}  // namespace
}  // namespace gh::test
