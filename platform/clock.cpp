#include "platform/clock.h"

#include <chrono>

namespace gh {

namespace {

// Taken during static initialisation, i.e. at program start.
const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();

}  // namespace

double MillisecsPrecise() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin)
      .count();
}

int Millisecs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - origin)
                .count();
  // Wraps like a 32-bit tick counter rather than overflowing.
  return static_cast<int>(static_cast<uint32_t>(ms));
}

}  // namespace gh
