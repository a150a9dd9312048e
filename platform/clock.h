#pragma once
// The program's clocks: a steady clock whose origin is the program start.
#include <cstdint>

namespace gh {

// Milliseconds since the program started.
int Millisecs();
// The same with sub-millisecond precision.
double MillisecsPrecise();

}  // namespace gh
