#include "platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace gh {
namespace {

// Milliseconds since this process began, from the kernel's own books (10 ms steps).
double ProcessAgeMs() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the command name
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks after boot
  double startS = std::stod(field) / double(sysconf(_SC_CLK_TCK));
  double uptimeS = 0;
  std::ifstream("/proc/uptime") >> uptimeS;
  return (uptimeS - startS) * 1000.0;
}

TEST(Clock, CountsFromTheProgramStartEvenWhenFirstReadLater) {
  // Nothing of this test program has read the clock yet: a clock whose origin were
  // its first reading would show about 0 here, one counted from boot the uptime.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double precise = MillisecsPrecise();
  const int ms = Millisecs();
  const double later = MillisecsPrecise();
  const double age = ProcessAgeMs();  // read last: it only grows while the others are read
  EXPECT_GE(precise, 300);            // the sleep lies between the origin and the reading
  EXPECT_LE(precise, age + 30);       // never before the process existed (10 ms steps)
  EXPECT_GE(ms, int(precise));        // the same clock in whole milliseconds
  EXPECT_LE(ms, later);
}

}  // namespace
}  // namespace gh
