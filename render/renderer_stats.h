#pragma once
// The text of the framework renderer's statistics: line 1 "FPS: " and the updates per
// second; with mode 2 fourteen lines more of the world's render counters, 16 pixels
// apart. Floats print as the C format "%#.9g" (60 as 60.0000000), ints in decimal.
#include <string>
#include <vector>

namespace gh {

class TWorld;

struct StatsLine {
  int y;
  std::string text;
};

// TrisRendered is read (and so reset) for the polygon lines.
std::vector<StatsLine> StatsText(int mode, TWorld* world);

}  // namespace gh
