#pragma once
// The platform clock: a monotonic counter in nanoseconds whose origin is the start of
// the program. Tests replace it with their own clock. The millisecond clock of
// platform/clock.h reads it too.
#include <cstdint>
#include <functional>

namespace gh {

// Nanoseconds since program start (or the injected clock's reading).
int64_t HighResCounter();
// Counter ticks per second.
constexpr int64_t kHighResFrequency = 1000000000;

// Replaces the clock; an empty function restores the real one.
void SetClockForTesting(std::function<int64_t()> nanoseconds);

}  // namespace gh
