// A program's own Bullet allocator beside the physics library: installed before the
// library loads or after, at either level Bullet offers, every block Bullet asks for
// comes from it and goes back to it, and loading, stepping worlds and unloading the
// library neither replace it nor hand it blocks it did not make.
#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "physics_test_support.h"

namespace gh::test {
namespace {

// What the program's functions handed out, shared by the two sets of functions below
// (a block made by the first may be freed by the second).
struct Ledger {
  std::mutex mutex;
  std::unordered_set<void*> live;
  size_t made[2] = {0, 0};  // by each set
  size_t foreign = 0;       // frees of blocks neither set made (not freed: it may not be a heap block)
};
Ledger ledger;

void Keep(void* block, int set) {
  if (!block) return;
  const std::lock_guard lock(ledger.mutex);
  ledger.live.insert(block);
  ++ledger.made[set];
}

void Give(void* block) {
  if (!block) return;
  {
    const std::lock_guard lock(ledger.mutex);
    if (ledger.live.erase(block) == 0) {
      ++ledger.foreign;
      return;
    }
  }
  std::free(block);
}

template <int Set>
void* Allocate(size_t size) {
  void* block = std::malloc(size);
  Keep(block, Set);
  return block;
}

template <int Set>
void* AllocateAligned(size_t size, int alignment) {
  void* block = nullptr;
  if (posix_memalign(&block, std::max(size_t(alignment), alignof(std::max_align_t)), size) != 0) return nullptr;
  Keep(block, Set);
  return block;
}

void Free(void* block) { Give(block); }

struct Level {
  const char* name;
  void (*install[2])();
  void (*restore)();
};
const Level kLevels[] = {
    {"btAlignedAllocSetCustom",
     {[] { btAlignedAllocSetCustom(Allocate<0>, Free); }, [] { btAlignedAllocSetCustom(Allocate<1>, Free); }},
     [] { btAlignedAllocSetCustom(nullptr, nullptr); }},
    {"btAlignedAllocSetCustomAligned",
     {[] { btAlignedAllocSetCustomAligned(AllocateAligned<0>, Free); },
      [] { btAlignedAllocSetCustomAligned(AllocateAligned<1>, Free); }},
     [] { btAlignedAllocSetCustomAligned(nullptr, nullptr); }},
};

size_t Made(int set) {
  const std::lock_guard lock(ledger.mutex);
  return ledger.made[set];
}

// Whether an allocation of Bullet's made now comes from the set, and its free goes back.
bool Serves(int set) {
  const auto state = [set] {
    const std::lock_guard lock(ledger.mutex);
    return std::pair{ledger.made[set], ledger.live.size()};
  };
  const auto before = state();
  void* block = btAlignedAlloc(48, 16);
  const auto taken = state();
  btAlignedFree(block);
  const auto after = state();
  return taken.first == before.first + 1 && taken.second == before.second + 1 && after.second == before.second;
}

TNewtonBody* MakeBody(TNewtonWorld* world, TNewtonCollision* collision, const Mat& at, float mass) {
  TNewtonBody* body = NewtonCreateBody(world, collision);
  NewtonReleaseCollision(world, collision);
  NewtonBodySetMatrix(body, at.m);
  if (mass > 0) {
    NewtonBodySetMassMatrix(body, mass, mass, mass, mass);
    NewtonBodySetForceAndTorqueCallback(body, GravityCallback);
  }
  return body;
}

// A floor with boxes and balls falling onto it and onto each other, some of them
// destroyed along the way (Bullet's broadphase then keeps their nodes for the next ones).
TNewtonWorld* MakeBusyWorld() {
  TNewtonWorld* world = NewtonCreate();
  MakeBody(world, NewtonCreateBox(world, 20, 1, 20, 0, nullptr), Mat::At(0, -0.5f, 0), 0);
  std::vector<TNewtonBody*> bodies;
  for (int i = 0; i < 24; ++i) {
    const int layer = i / 4, column = i % 4;
    const Mat at = Mat::At(float(column) * 1.1f - 1.5f, 0.6f + float(layer) * 1.1f, float(i % 3) * 0.3f);
    TNewtonCollision* shape = i % 2 ? NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 0, nullptr)
                                    : NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
    bodies.push_back(MakeBody(world, shape, at, 1));
  }
  for (int step = 0; step < 40; ++step) {
    NewtonUpdate(world, kStep);
    if (step % 10 == 9) {
      NewtonDestroyBody(world, bodies.back());
      bodies.pop_back();
      bodies.push_back(MakeBody(world, NewtonCreateBox(world, 1, 1, 1, 0, nullptr),
                                Mat::At(0, 8 + float(step) * 0.1f, 0), 1));
    }
  }
  return world;
}

// Puts Bullet's own functions back, however the test ends.
struct Restore {
  const Level& level;
  ~Restore() { level.restore(); }
};

TEST(BulletAllocatorTest, AProgramsOwnAllocatorServesBulletBeforeAndAfterTheLibraryLoads) {
  const std::string library = std::string(GH_APP_DIR) + "/libghphysics.so";
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    // Start unloaded (an earlier test of this process may have loaded the library).
    UnloadNewton();
    UnloadJointLibrary();
    ASSERT_TRUE(ledger.live.empty());
    ledger.made[0] = ledger.made[1] = ledger.foreign = 0;

    level.install[0]();
    const Restore restore{level};
    SetPhysicsLibraryPath(library);
    ASSERT_NE(LoadNewton(), nullptr);
    EXPECT_TRUE(Serves(0)) << "loading the library replaced the program's allocator";
    const size_t beforeWorld = Made(0);
    TNewtonWorld* first = MakeBusyWorld();
    EXPECT_GT(Made(0), beforeWorld + 100) << "the world's blocks came from elsewhere";

    // A second set of functions, installed while the library is loaded and a world it
    // made is alive: the old world's blocks come back through it, the new world's come
    // from it.
    level.install[1]();
    TNewtonWorld* second = MakeBusyWorld();
    EXPECT_GT(Made(1), size_t(100));
    for (int step = 0; step < 20; ++step) {
      NewtonUpdate(first, kStep);
      NewtonUpdate(second, kStep);
    }
    NewtonDestroy(first);
    NewtonDestroy(second);
    EXPECT_TRUE(Serves(1));

    UnloadNewton();
    EXPECT_TRUE(Serves(1)) << "unloading the library dropped the program's allocator";
    EXPECT_EQ(ledger.foreign, 0u) << "blocks the program's functions never made were handed to them";
    EXPECT_EQ(ledger.live.size(), 0u) << "blocks were not given back";
  }
}

}  // namespace
}  // namespace gh::test
