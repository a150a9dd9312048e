// Thin boxes on boxes: one laid exactly on a table, or tipped with an edge or a corner
// just above it (within the contact reach, or up to 2 mm), lies on it after its first
// step rather than a step's fall into it (Bullet's box pair finds no points until two
// boxes overlap). A box sliding flat along a table keeps a point under each corner. A box
// beside a face, or over the seam of two, is not held by it.
#include <algorithm>
#include <cmath>
#include <string>

#include "physics_test_support.h"

namespace gh::test {
namespace {

struct Half {
  float x, y, z;
};

// Turned by `pitch` degrees about x, then by `roll` about z, at (0, y, 0).
Mat Turned(float pitch, float roll, float y) {
  const float p = pitch * float(M_PI) / 180, r = roll * float(M_PI) / 180;
  const float cp = std::cos(p), sp = std::sin(p), cr = std::cos(r), sr = std::sin(r);
  Mat m = Mat::At(0, y, 0);
  // Columns: the body's axes in the world (Rz * Rx).
  const float axes[3][3] = {{cr, sr, 0}, {-sr * cp, cr * cp, sp}, {sr * sp, -cr * sp, cp}};
  for (int c = 0; c < 3; ++c)
    for (int r2 = 0; r2 < 3; ++r2) m.m[c * 4 + r2] = axes[c][r2];
  return m;
}

// How far a turned box's lowest point lies under its centre.
float Reach(const Mat& m, const Half& h) {
  return std::fabs(m.m[1]) * h.x + std::fabs(m.m[5]) * h.y + std::fabs(m.m[9]) * h.z;
}

float Lowest(const Mat& m, const Half& h) { return m.y() - Reach(m, h); }

class BoxGaps : public PhysicsTest {};

TEST_F(BoxGaps, ABoxLaidOnOrJustAboveABoxLiesOnItAfterItsFirstStep) {
  struct Case {
    std::string name;
    Half half;           // of the falling box
    float mass;          // kg
    float pitch, roll;   // degrees
    float gap;           // from its lowest point down to the table's top (m)
    bool onLyingDomino;  // on a domino lying on the table, rather than on the table
  };
  const Half domino{0.025f, 0.05f, 0.005f}, crate{0.5f, 0.5f, 0.5f}, plate{0.3f, 0.005f, 0.2f};
  const Case cases[] = {
      {"domino laid exactly", domino, 0.02f, 0, 0, 0, false},
      {"crate laid exactly", crate, 10, 0, 0, 0, false},
      {"plate laid exactly", plate, 1, 0, 0, 0, false},
      {"domino on a lying domino", domino, 0.02f, 0, 0, 0, true},
      {"domino tipped 30 deg, edge 0.4 mm above", domino, 0.02f, 30, 0, 0.0004f, false},
      {"domino on a corner, 0.4 mm above", domino, 0.02f, 30, 20, 0.0004f, false},
      {"crate on an edge, 0.5 mm above", crate, 10, 0, 40, 0.0005f, false},
      {"domino tipped 30 deg, edge 2 mm above", domino, 0.02f, 30, 0, 0.002f, false},
      {"domino on a corner, 2 mm above", domino, 0.02f, 30, 20, 0.002f, false},
      {"domino tipped 80 deg, edge 1.5 mm above", domino, 0.02f, 80, 0, 0.0015f, false},
      {"domino lying 2 mm above a lying domino", domino, 0.02f, 90, 0, 0.002f, true},
  };
  // The pair meets its boxes in the order they were made: the falling one first or last.
  for (bool fallingFirst : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (fallingFirst ? ", made first" : ""));
      PhysicsTest::TearDown();
      PhysicsTest::SetUp();
      const float top = c.onLyingDomino ? 0.01f : 0;
      Mat at = Turned(c.pitch, c.roll, 0);
      at = Turned(c.pitch, c.roll, top + c.gap + Reach(at, c.half));
      TNewtonBody* box = fallingFirst ? MakeBox(2 * c.half.x, 2 * c.half.y, 2 * c.half.z, at, c.mass) : nullptr;
      MakeBox(100, 0.05f, 100, Mat::At(0, -0.025f, 0), 0);
      // A domino lying flat, its top at 1 cm.
      if (c.onLyingDomino) MakeBox(0.05f, 0.01f, 0.1f, Mat::At(0, 0.005f, 0), 0.02f);
      if (!fallingFirst) box = MakeBox(2 * c.half.x, 2 * c.half.y, 2 * c.half.z, at, c.mass);
      Step();
      // A step's fall from rest is 2.7 mm.
      EXPECT_LT(top - Lowest(MatrixOf(box), c.half), 0.0001f);
    }
}

// The lowest and highest contacts of the step (a contact's place is midway between its
// points).
float g_lowestContact = INFINITY, g_highestContact = -INFINITY;
int NoteContactHeights(const TNewtonJoint* joint, float, int) {
  for (void* c = NewtonContactJointGetFirstContact(joint); c; c = NewtonContactJointGetNextContact(joint, c)) {
    float p[3], n[3];
    NewtonMaterialGetContactPositionAndNormal(NewtonContactGetMaterial(c), p, n);
    g_lowestContact = std::min(g_lowestContact, p[1]);
    g_highestContact = std::max(g_highestContact, p[1]);
  }
  return 1;
}

TEST_F(BoxGaps, ASpinningPlateOverATableMeetsItAtTheCornersUnderIt) {
  // A plate 2 cm thick spinning about the vertical 2 cm over a table: the step may turn
  // any of its eight corners down by as much as they sweep, so all are within its reach
  // as speculative contacts, and a manifold holds four. Those kept are the four under
  // it, each placed between the plate and the table whichever body the pair meets first.
  const float gap = 0.02f;
  for (bool plateFirst : {false, true}) {
    SCOPED_TRACE(plateFirst ? "plate made first" : "table made first");
    PhysicsTest::TearDown();
    PhysicsTest::SetUp();
    NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, nullptr, NoteContactHeights);
    const Mat at = Mat::At(0, gap + 0.01f, 0);
    TNewtonBody* plate = plateFirst ? MakeBox(0.6f, 0.02f, 0.6f, at, 1) : nullptr;
    MakeBox(100, 0.05f, 100, Mat::At(0, -0.025f, 0), 0);
    if (!plateFirst) plate = MakeBox(0.6f, 0.02f, 0.6f, at, 1);
    const float spin[3] = {0, 10, 0};
    NewtonBodySetOmega(plate, spin);
    g_lowestContact = INFINITY;
    g_highestContact = -INFINITY;
    Step();
    // Midway across the gap under the plate: not a top corner's, nor above or below both.
    EXPECT_NEAR(g_lowestContact, gap / 2, gap / 4);
    EXPECT_NEAR(g_highestContact, gap / 2, gap / 4);
  }
}

int g_contacts = 0;
int CountContacts(const TNewtonJoint* joint, float, int) {
  for (void* c = NewtonContactJointGetFirstContact(joint); c; c = NewtonContactJointGetNextContact(joint, c))
    ++g_contacts;
  return 1;
}

TEST_F(BoxGaps, ABoxSlidingFlatOverATableKeepsAPointAtEachCorner) {
  // A domino lying flat (or rolled a little about its length), pushed along the table
  // faster than its points' reach a step (1.1 mm): the points it had are left behind
  // each step, and the four new ones under its corners must all be kept, or it rests on
  // fewer and the solve tips it into the table about them.
  for (float roll : {0.f, 0.05f, 0.3f})
    for (float speed : {0.12f, 0.3f, 0.6f}) {
      PhysicsTest::TearDown();
      PhysicsTest::SetUp();
      NewtonMaterialSetCollisionCallback(world, 0, 0, nullptr, nullptr, CountContacts);
      MakeBox(100, 0.05f, 100, Mat::At(0, -0.025f, 0), 0);
      TNewtonBody* plate = MakeBox(0.05f, 0.01f, 0.1f, Turned(0, roll, 0.005f), 0.02f);
      int fewest = 4;
      for (int step = 0; step < 30; ++step) {
        const float v[3] = {0, 0, speed};
        NewtonBodySetVelocity(plate, v);
        g_contacts = 0;
        Step();
        if (step >= 2) fewest = std::min(fewest, g_contacts);
      }
      EXPECT_EQ(fewest, 4) << "rolled " << roll << " deg, at " << speed << " m/s";
    }
}

TEST_F(BoxGaps, ABoxBesideAFaceOrOverASeamIsNotHeldByIt) {
  // Thin boxes, whose corners over faces count. Beside a wall's side, 0.3 mm off it, its
  // broad face toward the wall: the plate falls past as if the wall were not there.
  MakeBox(1, 2, 1, Mat::At(0.5f, 1, 0), 0);
  TNewtonBody* beside = MakeBox(0.01f, 0.1f, 0.1f, Mat::At(-0.0053f, 1.5f, 0), 1);
  // A tile sliding at 3 m/s over the seam of two tiles whose tops lie level, and its twin
  // over one wide tile.
  const Half tile{0.05f, 0.005f, 0.05f};
  MakeBox(1, 0.1f, 1, Mat::At(5, -0.05f, 0), 0);
  MakeBox(1, 0.1f, 1, Mat::At(6, -0.05f, 0), 0);
  MakeBox(2, 0.1f, 1, Mat::At(5.5f, -0.05f, 3), 0);
  TNewtonBody* slider = MakeBox(0.1f, 0.01f, 0.1f, Mat::At(5.2f, 0.005f, 0), 1);
  TNewtonBody* twin = MakeBox(0.1f, 0.01f, 0.1f, Mat::At(5.2f, 0.005f, 3), 1);
  const float v[3] = {3, 0, 0};
  NewtonBodySetVelocity(slider, v);
  NewtonBodySetVelocity(twin, v);
  Step(24);
  EXPECT_NEAR(MatrixOf(beside).y(), 1.5f + 0.5f * kGravity * (24 * kStep) * (25 * kStep), 0.002f);
  EXPECT_NEAR(MatrixOf(beside).x(), -0.0053f, 0.0001f);
  ASSERT_GT(MatrixOf(twin).x(), 5.7f);
  EXPECT_NEAR(MatrixOf(slider).x(), MatrixOf(twin).x(), 0.005f);
  EXPECT_NEAR(VelocityOf(slider).x(), VelocityOf(twin).x(), 0.02f);
  EXPECT_NEAR(Lowest(MatrixOf(slider), tile), 0, 0.001f);
}

TEST_F(BoxGaps, ABarTurningOntoAPlateDoesNotPressThePlateIntoTheTable) {
  // A bar dropped spinning onto a plate that lies on a table: its turn in the step
  // carries its contacts at the time of impact into the plate, and the bodies are moved
  // apart. The plate, which its share of the move would press into the table under it,
  // stays; the bar is moved off it (moving both, the plate went up to 2 mm down).
  const Half plateHalf{0.3f, 0.005f, 0.3f};
  struct Case {
    float spin;    // about the view axis (rad/s)
    float height;  // of the bar's centre over the plate (m)
  };
  for (const Case& c : {Case{20, 0.03f}, Case{40, 0.03f}, Case{20, 0.06f}}) {
    SCOPED_TRACE("spin " + std::to_string(c.spin) + ", height " + std::to_string(c.height));
    PhysicsTest::TearDown();
    PhysicsTest::SetUp();
    MakeBox(100, 0.05f, 100, Mat::At(0, -0.025f, 0), 0);
    TNewtonBody* plate = MakeBox(0.6f, 0.01f, 0.6f, Mat::At(0, 0.005f, 0), 0.2f);
    TNewtonBody* bar = MakeBox(0.3f, 0.02f, 0.05f, Turned(0, 10, 0.01f + c.height), 0.2f);
    const float w[3] = {0, 0, -c.spin}, v[3] = {0, -2, 0};
    NewtonBodySetOmega(bar, w);
    NewtonBodySetVelocity(bar, v);
    float deepest = 0;
    for (int step = 0; step < 10; ++step) {
      Step();
      deepest = std::max(deepest, -Lowest(MatrixOf(plate), plateHalf));
    }
    EXPECT_LT(deepest, 0.0003f);
  }
}

}  // namespace
}  // namespace gh::test
