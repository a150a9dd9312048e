#include "platform/clock.h"

#include "platform/timer.h"

namespace gh {

// One origin for every clock of the program: the high-resolution counter's.
double MillisecsPrecise() { return double(HighResCounter()) / 1e6; }

int Millisecs() {
  int64_t ms = HighResCounter() / 1000000;
  // Wraps like a 32-bit tick counter rather than overflowing.
  return static_cast<int>(static_cast<uint32_t>(ms));
}

}  // namespace gh
