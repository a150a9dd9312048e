/*
 * A Park-Miller generator kept in one function-local static state. RndStep advances it, RndDouble
 * joins two steps into a fraction, and SeedRnd maps any int into 1 .. 2^31 - 2.
 */
#include "platform/random.h"

#include <cstdint>

namespace gh {

namespace {

constexpr int64_t kModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kMultiplier = 48271;

int64_t& state() {
  static int64_t s = 0x1234;
  return s;
}

}  // namespace

int RndStep() {
  // State stays below 2^31, so the product fits in int64. The modulus is prime, so a nonzero state
  // never reaches zero.
  state() = state() * kMultiplier % kModulus;
  return int(state());
}

double RndDouble() {
  // Two steps give 60 bits of the fraction; both lie in 1 .. 2^31 - 2.
  const double span = double(kModulus - 1);
  const double high = double(RndStep() - 1), low = double(RndStep() - 1);
  // Each term lies in 0 .. span-1, so the largest value is (span²-1)/span², which stays below 1.
  return (high * span + low) / (span * span);
}

double Rnd(double min, double max) { return min + (max - min) * RndDouble(); }

void SeedRnd(int seed) {
  int64_t s = int64_t(seed) % kModulus;
  // A negative remainder is wrapped: seed -1 becomes 2^31 - 2.
  if (s < 0) s += kModulus;
  // Zero would be a fixed point, repeating forever.
  state() = s == 0 ? 1 : s;
}

int RndSeed() { return int(state()); }

}  // namespace gh
