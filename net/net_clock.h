#pragma once
// The millisecond clock of the network layer: ping stamps, latency, physics send and
// interpolation times, the server-list refresh. It is the program clock unless a test
// puts its own in place.
namespace gh {

int NetMillisecs();
// Replaces the clock; nullptr restores the program clock.
void SetNetClock(int (*clock)());

}  // namespace gh
