#include "foundation/log.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/engine_error.h"

namespace gh {

namespace {

struct LogState {
  int logging = 1;
  std::FILE* file = nullptr;
  bool openFailed = false;
};

LogState& state() {
  static LogState s;
  return s;
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "gearhaven";
  buf[n] = 0;
  return buf;
}

void WriteLine(const std::string& line) {
  LogState& s = state();
  if (!s.logging) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (!s.file) {
    if (s.openFailed) return;
    s.file = std::fopen(LogFileNameFor(ExecutablePath()).c_str(), "wb");
    if (!s.file) {
      s.openFailed = true;
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), s.file);
  std::fwrite("\r\n", 1, 2, s.file);
  std::fflush(s.file);
}

}  // namespace

std::string LogFileNameFor(const std::string& executablePath) {
  std::string name = std::filesystem::path(executablePath).filename().string();
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".log";
}

void Print(const std::string& line) { WriteLine(line); }

int AppLog(const std::string& text, int flags) {
  std::string line = text;
  if (flags & kLogWarning) line = "Warning: " + line;
  if (flags & kLogError) line = "Error: " + line;
  Print(line);
  if (flags & kLogError) RuntimeError(line);
  return 0;
}

void SetLogMode(int on) { state().logging = on; }

void FlushLog() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (state().file) std::fflush(state().file);
}

}  // namespace gh
