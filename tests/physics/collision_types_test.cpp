// The collision-type table as scripts drive it through Collisions and ClearCollisions.
#include "physics/collision_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gh {
namespace {

// The collision table is shared by every test, so it is emptied before and after each one, and no
// pair set in one test can reach the next.
class CollisionTypes : public ::testing::Test {
protected:
  void SetUp() override { ClearCollisions(); }
  void TearDown() override { ClearCollisions(); }
};

TEST_F(CollisionTypes, FreshTableMakesNothingCollide) {
  for (int a : {1, 2, 500, 999})
    for (int b : {1, 2, 500, 999}) EXPECT_EQ(CollisionResponse(a, b), 0) << a << "," << b;
}

TEST_F(CollisionTypes, PairsAreUnorderedAndStoredOnce) {
  Collisions(3, 5, 1);
  EXPECT_EQ(CollisionResponse(5, 3), 1);
  EXPECT_EQ(CollisionResponse(3, 5), 1);
  // (5, 3) names the same unordered cell as (3, 5), so this call overwrites response 1 with 2 and
  // does not add a second entry.
  Collisions(5, 3, 2);  // the same entry
  EXPECT_EQ(CollisionResponse(3, 5), 2);
  EXPECT_EQ(CollisionResponse(3, 3), 0);
  EXPECT_EQ(CollisionResponse(5, 5), 0);
  Collisions(999, 1, 7);
  EXPECT_EQ(CollisionResponse(1, 999), 7);
}

TEST_F(CollisionTypes, TypesOutsideTheRangeChangeNothingAndNeverRespond) {
  struct Case {
    int a, b;
  };
  // Type 0, negative types and 1000 lie outside the 1..999 range used above. Setting them must
  // neither store a response nor write into a valid cell.
  for (Case c : {Case{0, 1}, {1, 0}, {1, 1000}, {1000, 1}, {-1, 5}, {5, -7}}) {
    Collisions(c.a, c.b, 1);
    EXPECT_EQ(CollisionResponse(c.a, c.b), 0) << c.a << "," << c.b;
  }
  // Nothing leaked into a neighbouring valid cell.
  for (int a = 1; a <= kMaxCollisionType; a += 97)
    for (int b = a; b <= kMaxCollisionType; b += 89) ASSERT_EQ(CollisionResponse(a, b), 0);
}

TEST_F(CollisionTypes, ResponsesKeepTheirLowByte) {
  struct Case {
    int given, stored;
  };
  // Only the low byte of the response is kept: 256 stores 0, 257 stores 1, and -1 stores 255.
  for (Case c : {Case{1, 1}, {2, 2}, {255, 255}, {256, 0}, {257, 1}, {-1, 255}}) {
    Collisions(2, 2, c.given);
    EXPECT_EQ(CollisionResponse(2, 2), c.stored) << c.given;
  }
}

TEST_F(CollisionTypes, ClearCollisionsForgetsEveryPair) {
  Collisions(1, 1, 1);
  Collisions(4, 9, 2);
  ClearCollisions();
  EXPECT_EQ(CollisionResponse(1, 1), 0);
  EXPECT_EQ(CollisionResponse(9, 4), 0);
}

TEST(CollisionTypeOf, TruncatesTowardZeroAndRefusesWhatIsNoNumber) {
  struct Case {
    float given;
    int type;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Fractions truncate toward zero (1.9 gives 1, -1.9 gives -1). Values too large for an int, the
  // infinities and NaN all give 0, a type that never responds.
  for (Case c : {Case{1.0f, 1},
                 {1.9f, 1},
                 {-1.9f, -1},
                 {0.5f, 0},
                 {998.99f, 998},
                 {1e30f, 0},
                 {-1e30f, 0},
                 {inf, 0},
                 {-inf, 0},
                 {std::nanf(""), 0}})
    EXPECT_EQ(CollisionTypeOf(c.given), c.type) << c.given;
}

}  // namespace
}  // namespace gh
