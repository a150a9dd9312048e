#pragma once
// The millisecond clock of the network layer: ping stamps, latency, physics send and
// interpolation times, the server-list refresh. It is the program clock unless a test
// puts its own in place.
#include <cstdint>

namespace gh {

int NetMillisecs();
// Milliseconds from then to now, wrapping as the clock does: a stamp that a peer sends
// back may be any number.
inline int ElapsedMillisecs(int now, int then) {
  return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}
// Replaces the clock; nullptr restores the program clock.
void SetNetClock(int (*clock)());

}  // namespace gh
