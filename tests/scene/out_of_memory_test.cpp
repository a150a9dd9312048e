// Memory running out part-way through making an entity: the allocation that fails is
// chosen by count (this binary's operator new fails the one asked for), and the world
// must hold no trace of the entity that was never made.
#include <new>

#include "platform/list.h"
#include "platform/recycled.h"
#include "scene/pivot.h"
#include "support/replaced_operator_new.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

class OutOfMemoryTest : public SceneTest {
protected:
  void TearDown() override {
    allocationsBeforeFailure = -1;
    SceneTest::TearDown();
  }
};

TEST_F(OutOfMemoryTest, PivotWhoseAllocationsRunOutLeavesNoEntityBehind) {
  // Every allocation of the construction fails in turn, until one construction succeeds.
  int failures = 0;
  for (long n = 0;; ++n) {
    const int listed = world->entities->Count();
    allocationsBeforeFailure = n;
    try {
      Ref<TPivot> pivot = CreatePivot(nullptr);
      allocationsBeforeFailure = -1;
      EXPECT_EQ(world->entities->Count(), listed + 1);
      break;
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    ASSERT_EQ(world->entities->Count(), listed) << "allocation " << n << " failed";
    ASSERT_LT(n, 1000) << "a pivot was never made";
  }
  EXPECT_GT(failures, 2);
  GCCollect();
  EXPECT_EQ(world->Clear(), 0);
  EXPECT_EQ(world->entities->Count(), 0);
}

struct Block : Recycled<Block> {
  char bytes[24];
};

TEST_F(OutOfMemoryTest, RecycledBlockWithoutRoomToKeepItGoesBackToTheHeap) {
  // The first delete reserves the room for kept blocks; when that fails, it must not end
  // the program (operator delete cannot throw).
  Block* b = new Block();
  allocationsBeforeFailure = 0;
  delete b;
  allocationsBeforeFailure = -1;
  delete new Block();  // with room now, the block is kept
}

}  // namespace
}  // namespace gh::test
