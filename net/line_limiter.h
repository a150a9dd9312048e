#pragma once
// Rate limit for the lines that report dropped remote input, so that a peer sending
// junk cannot flood the log: a few lines per second per remote end, then a count of
// the lines left out.
#include <string>

namespace gh {

class LineLimiter {
public:
  static constexpr int kLinesPerSecond = 20;

  // Logs the line (AppLog with the flags given) unless this second's lines are used up.
  void Log(const std::string& line, int flags);
  void Warn(const std::string& line) { Log(line, 1); }

private:
  int windowstart_ = 0;
  int lines_ = 0;
  int suppressed_ = 0;
  bool started_ = false;
};

}  // namespace gh
