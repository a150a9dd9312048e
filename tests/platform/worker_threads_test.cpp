// Task groups: every task runs once and is done at Join, whatever the threads; errors
// come back at Join; groups inside tasks, or beside a group that has the workers, run on
// their caller's thread without waiting on one another.
#include "platform/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gh::test {
namespace {

class TaskGroupTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { SetWorkerThreadCount(GetParam()); }
  void TearDown() override { SetWorkerThreadCount(0); }
};

TEST_P(TaskGroupTest, EveryTaskRunsOnceAndIsDoneAtJoin) {
  TaskGroup group;
  for (int round = 0; round < 3; ++round) {  // a group takes tasks again after Join
    std::vector<std::atomic<int>> runs(200);
    for (auto& r : runs) group.Run([&r] { r += 1; });
    group.Join();
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i << " in round " << round;
  }
}

TEST(TaskGroupAloneTest, OneThreadRunsEveryTaskOnTheCallerAtJoin) {
  SetWorkerThreadCount(1);
  TaskGroup group;
  const std::thread::id caller = std::this_thread::get_id();
  int ran = 0, onCaller = 0;
  group.Run([&] {
    ran += 1;
    onCaller += std::this_thread::get_id() == caller;
  });
  EXPECT_EQ(ran, 0) << "not before Join";
  group.Join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(onCaller, 1);
  SetWorkerThreadCount(0);
}

TEST_P(TaskGroupTest, TheFirstErrorComesBackAtJoinAndTheGroupGoesOn) {
  TaskGroup group;
  std::atomic<int> ran{0};
  group.Run([] { throw std::runtime_error("first"); });
  for (int i = 0; i < 50; ++i) group.Run([&ran] { ran += 1; });
  EXPECT_THROW(
      {
        try {
          group.Join();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "first");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_LE(ran.load(), 50);
  ran = 0;
  group.Run([&ran] { ran += 1; });
  EXPECT_NO_THROW(group.Join());
  EXPECT_EQ(ran.load(), 1);
}

TEST_P(TaskGroupTest, GroupsInsideTasksAndBesideABusyGroupFinish) {
  TaskGroup outer, beside;
  std::atomic<int> inner{0}, besideRuns{0};
  for (int i = 0; i < 8; ++i)
    outer.Run([&inner] {
      TaskGroup nested;
      for (int k = 0; k < 4; ++k) nested.Run([&inner] { inner += 1; });
      nested.Join();
    });
  for (int i = 0; i < 8; ++i) beside.Run([&besideRuns] { besideRuns += 1; });
  beside.Join();
  outer.Join();
  EXPECT_EQ(inner.load(), 32);
  EXPECT_EQ(besideRuns.load(), 8);
}

INSTANTIATE_TEST_SUITE_P(Threads, TaskGroupTest, ::testing::Values(1, 2, 8));

}  // namespace
}  // namespace gh::test
