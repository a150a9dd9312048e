#include "platform/timer.h"

#include <chrono>

namespace gh {

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point& programStart() {
  static const Clock::time_point start = Clock::now();
  return start;
}
// Takes the origin while the program starts, even when nothing reads the clock then.
const bool originTaken = (programStart(), true);

std::function<int64_t()>& injectedClock() {
  static auto* f = new std::function<int64_t()>();
  return *f;
}

}  // namespace

int64_t HighResCounter() {
  if (injectedClock()) return injectedClock()();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - programStart()).count();
}

void SetClockForTesting(std::function<int64_t()> nanoseconds) { injectedClock() = std::move(nanoseconds); }

}  // namespace gh
