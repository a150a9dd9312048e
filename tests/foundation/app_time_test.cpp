/*
 * Tests application time against a clock injected through SetClockForTesting, which the fixture
 * moves by hand in nanoseconds, starting 5 s in. Each test starts from ResetAppTimeForTesting. The
 * first UpdateAppTime sets AppTime to the clock reading in milliseconds and the speed to 1. Each
 * later update smooths the speed as 0.9 times the old speed plus 0.1 times the elapsed time over a
 * 60 Hz frame. Pausing freezes updates, and resuming leaves the paused interval out of the elapsed
 * time. TearDown removes the injected clock so that other tests see the real one.
 */
#include "foundation/app_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/timer.h"

namespace gh {
namespace {

// Drives application time with a clock the test moves by hand.
class AppTimeFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetClockForTesting([this] { return nowNs_; });
    ResetAppTimeForTesting();
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    ResetAppTimeForTesting();
  }
  // Converts milliseconds to nanoseconds, truncating toward zero.
  void AdvanceMs(double ms) { nowNs_ += int64_t(ms * 1e6); }

  // 5,000,000,000 ns is 5 s, so the first update reads 5000 ms.
  int64_t nowNs_ = 5'000'000'000;  // 5 s after start
};

TEST_F(AppTimeFixture, FirstUpdateStartsTheClockAtSpeedOne) {
  EXPECT_EQ(AppTime(), 0.0f);
  EXPECT_EQ(AppSpeed(), 1.0f);
  // A time set before the first update is replaced by the clock reading.
  SetAppTime(123);  // whatever happened before, the first update sets speed 1
  UpdateAppTime();
  EXPECT_EQ(AppSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(AppTime(), 5000.0f);
}

TEST_F(AppTimeFixture, SpeedFollowsTheSmoothedFrameTime) {
  UpdateAppTime();
  // 33.3 ms frames move the speed from 1.0 towards 2.0: 1.1, then 1.19.
  AdvanceMs(33.3333333);
  UpdateAppTime();
  EXPECT_NEAR(AppSpeed(), 1.1f, 1e-3);
  AdvanceMs(33.3333333);
  UpdateAppTime();
  EXPECT_NEAR(AppSpeed(), 1.19f, 1e-3);
  for (int i = 0; i < 200; ++i) {
    AdvanceMs(33.3333333);
    UpdateAppTime();
  }
  EXPECT_NEAR(AppSpeed(), 2.0f, 2e-3);
  for (int i = 0; i < 200; ++i) {
    AdvanceMs(1000.0 / 60.0);
    UpdateAppTime();
  }
  EXPECT_NEAR(AppSpeed(), 1.0f, 2e-3);
}

TEST_F(AppTimeFixture, UpsStaysZeroUntilOneSecondHasPassed) {
  UpdateAppTime();
  for (int i = 0; i < 59; ++i) {
    AdvanceMs(16);
    UpdateAppTime();
  }
  // 59 frames of 16 ms add up to 944 ms.
  EXPECT_EQ(UPS(), 0.0f);  // 944 ms
  AdvanceMs(56);
  UpdateAppTime();  // 1000 ms: the first update and 60 more are counted
  // Sixty-one updates fall within the first second.
  EXPECT_NEAR(UPS(), 61.0f, 1e-3);
}

TEST_F(AppTimeFixture, APauseDoesNotCountAsElapsedTime) {
  UpdateAppTime();
  AdvanceMs(1000.0 / 60.0);
  UpdateAppTime();
  float speed = AppSpeed();
  EXPECT_EQ(AppPaused(), 0);
  PauseApp();
  EXPECT_NE(AppPaused(), 0);
  AdvanceMs(5000);
  UpdateAppTime();  // paused: nothing changes
  EXPECT_FLOAT_EQ(AppSpeed(), speed);
  float before = AppTime();
  ResumeApp();
  EXPECT_EQ(AppPaused(), 0);
  AdvanceMs(1000.0 / 60.0);
  UpdateAppTime();
  // The next frame takes about 16.7 ms, so the speed stays near 1.
  EXPECT_NEAR(AppSpeed(), 1.0f, 0.01f);             // the 5 s are not elapsed time
  EXPECT_NEAR(AppTime() - before, 5016.67f, 0.5f);  // but AppTime is the timer reading
}

TEST_F(AppTimeFixture, PauseTwiceKeepsTheFirstAndResumeWithoutPauseDoesNothing) {
  UpdateAppTime();
  ResumeApp();
  EXPECT_EQ(AppPaused(), 0);
  PauseApp();
  int first = AppPaused();
  AdvanceMs(3000);
  PauseApp();
  EXPECT_EQ(AppPaused(), first);
  // The pause mark is the clock reading in milliseconds at the first pause, here 5000.
  EXPECT_EQ(first, 5000);
}

TEST_F(AppTimeFixture, SetAppTimeLastsUntilTheNextUpdate) {
  UpdateAppTime();
  // The next update reads the clock again and discards this value.
  SetAppTime_(0);
  EXPECT_EQ(AppTime(), 0.0f);
  EXPECT_EQ(AppSpeed(), 1.0f);
  AdvanceMs(10);
  UpdateAppTime();
  EXPECT_FLOAT_EQ(AppTime(), 5010.0f);
}

TEST_F(AppTimeFixture, RateLimitCapsTheElapsedTime) {
  SetAppTimeRateLimit(60);  // 16 ms
  UpdateAppTime();
  AdvanceMs(500);
  UpdateAppTime();
  // A 500 ms frame is capped at 16 ms, which gives about 0.996.
  EXPECT_NEAR(AppSpeed(), 0.9f + 0.1f * 16.0f / 16.666666f, 1e-5);
  SetAppTimeRateLimit(0);  // no limit, and no division by zero
  AdvanceMs(500);
  UpdateAppTime();
  // Uncapped, 500 ms gives about 0.9·0.996 + 0.1·30, roughly 3.9.
  EXPECT_GT(AppSpeed(), 3.0f);
}

TEST_F(AppTimeFixture, ThirtyDaysAfterStartTheClockStaysExact) {
  // 30 days is 2.592e15 ns, which checks that frame times stay precise at large clock values.
  nowNs_ = int64_t(30) * 24 * 3600 * 1'000'000'000;
  UpdateAppTime();
  for (int i = 0; i < 120; ++i) {
    AdvanceMs(1000.0 / 60.0);
    UpdateAppTime();
  }
  EXPECT_NEAR(AppSpeed(), 1.0f, 0.01f);
  PauseApp();
  EXPECT_GT(AppPaused(), 0);
}

TEST(HighResTimer, MeasuresWithTheInjectedClock) {
  int64_t now = 1'000'000;
  SetClockForTesting([&] { return now; });
  Ref<THighResTimer> t = New<THighResTimer>();
  // 1,000,000 ns reads as 1.0 ms.
  EXPECT_DOUBLE_EQ(t->Time(), 1.0);
  t->Start();
  now += 2'500'000;
  EXPECT_DOUBLE_EQ(t->Stop(), 2.5);
  // 3.5 ms since the clock started is truncated to 3.
  EXPECT_EQ(Millisecs(), 3);
  SetClockForTesting(nullptr);
  // The real clock is back: it moves on.
  const int64_t before = HighResCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Two milliseconds of real sleep must advance the counter by at least 2,000,000 ns.
  EXPECT_GE(HighResCounter() - before, 2'000'000);
}

}  // namespace
}  // namespace gh
