#include "net/line_limiter.h"

#include "foundation/log.h"
#include "platform/clock.h"

namespace gh {

void LineLimiter::Log(const std::string& line, int flags) {
  // The program clock: an injected network clock may stand still.
  const int now = Millisecs();
  if (!started_ || now - windowstart_ >= 1000) {
    started_ = true;
    windowstart_ = now;
    lines_ = 0;
  }
  if (lines_ >= kLinesPerSecond) {
    ++suppressed_;
    return;
  }
  ++lines_;
  if (suppressed_ > 0) {
    AppLog(line + " (" + std::to_string(suppressed_) + " similar lines left out)", flags);
    suppressed_ = 0;
  } else {
    AppLog(line, flags);
  }
}

}  // namespace gh
