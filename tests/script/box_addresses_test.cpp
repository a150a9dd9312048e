#include "script/box_addresses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace gh::test {
namespace {

const void* Address(uintptr_t a) { return reinterpret_cast<const void*>(a); }

// Inserts and erases in a scrambled order, through growth and long probe runs (addresses
// a multiple of the capacity apart share a home), against a plain set: an erase that
// strands a later entry of its run, or leaves a stale one, or says it found what was not
// there (the kit's finaliser trusts it), answers differently.
TEST(BoxAddresses, AnswersAsAPlainSetThroughInsertsErasesAndGrowth) {
  // Static, as the kit's own: the set never frees its slots (states may close during
  // the exit), which a leak checker would report of a local one.
  static BoxAddresses set;
  std::set<const void*> model;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<const void*> pool;
  for (uintptr_t i = 1; i <= 300; ++i) pool.push_back(Address(0x100000 + i * 48));  // blocks as Lua lays them
  for (uintptr_t i = 1; i <= 100; ++i) pool.push_back(Address(i << 36));            // all of one home
  for (int round = 0; round < 20000; ++round) {
    const void* a = pool[next() % pool.size()];
    if (next() % 3 == 0) {
      ASSERT_EQ(set.Erase(a), model.erase(a) == 1) << "round " << round;
    } else {
      set.Insert(a);
      model.insert(a);
    }
    if (round % 97 == 0) {
      for (const void* p : pool) ASSERT_EQ(set.Contains(p), model.count(p) == 1) << "round " << round;
      ASSERT_EQ(set.Count(), model.size());
    }
  }
  for (const void* p : pool) EXPECT_EQ(set.Erase(p), model.count(p) == 1);
  EXPECT_EQ(set.Count(), 0u);
  for (const void* p : pool) EXPECT_FALSE(set.Contains(p));
  EXPECT_FALSE(set.Contains(nullptr));
}

}  // namespace
}  // namespace gh::test
