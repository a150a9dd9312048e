/*
 * Keeps the clock NetMillisecs reads: the function SetNetClock stored, else the program's
 * Millisecs.
 */
#include "net/net_clock.h"

#include "platform/clock.h"

namespace gh {

namespace {
int (*netclock)() = nullptr;
}

int NetMillisecs() { return netclock ? netclock() : Millisecs(); }

void SetNetClock(int (*clock)()) { netclock = clock; }

}  // namespace gh
