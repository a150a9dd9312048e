#pragma once
// End-to-end runs of the gearhaven executable. An AppFolder is a short temporary copy
// of the built application folder (build/app) in which a test writes its own
// "start.lua" and start-folder scripts; Run starts the executable there under the
// test display, with dialogs off and a watchdog, and collects what it left behind.
//
//   TEST(Thing, Works) {
//     GH_REQUIRE_DISPLAY();
//     gh::test::AppFolder app;
//     app.WriteStart("Print('hello')");
//     gh::test::AppResult r = app.Run();
//     EXPECT_EQ(r.exitCode, 0) << r;
//     EXPECT_TRUE(r.LogHasInOrder({"hello"})) << r;
//   }
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace gh::test {

struct AppResult {
  int exitCode = -1;      // the exit status; 128 + the signal when a signal ended it
  bool timedOut = false;  // the watchdog killed it
  std::string out;        // standard output
  std::string err;        // standard error
  std::string log;        // gearhaven.log with carriage returns removed; "" when absent
  bool logExists = false;

  std::vector<std::string> LogLines() const;
  std::vector<std::string> OutLines() const;
  // The lines appear in the log in this order (other lines may stand between them).
  bool LogHasInOrder(const std::vector<std::string>& lines) const;
  bool LogHas(const std::string& line) const { return LogHasInOrder({line}); }
  // What a run that ended badly said last: a sanitizer's report line, else the last
  // line on standard error.
  std::string LastWords() const;
};
std::ostream& operator<<(std::ostream& os, const AppResult& r);

class AppFolder {
public:
  AppFolder();
  const std::filesystem::path& path() const { return dir_.path(); }
  // Writes "start.lua".
  void WriteStart(const std::string& lua) const { Write("start.lua", lua); }
  // Writes any file (folders are created), e.g. "Scripts/start/a.lua".
  void Write(const std::string& relative, const std::string& text) const;
  void Remove(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const { return dir_.Read(relative); }

  // Runs the executable in the folder. extraEnv entries are "NAME=value"; the run
  // always has GEARHAVEN_NO_DIALOGS=1. The watchdog ends it after timeout and, for a
  // run that reports its progress, once it has written nothing while using quiet of
  // processor time, or for ten times quiet of wall time (0: never).
  AppResult Run(std::chrono::seconds timeout = std::chrono::seconds(60),
                const std::vector<std::string>& extraEnv = {},
                std::chrono::seconds quiet = std::chrono::seconds(0)) const;
  // The process id of the latest Run, also while it runs on another thread; 0 before.
  int RunningPid() const { return pid_; }

private:
  TempDir dir_;
  mutable std::atomic<int> pid_{0};
};

// True when an X display is there for the window (make test runs under Xvfb).
bool HasDisplay();

}  // namespace gh::test

// Skips an end-to-end test that has no display to open its window on.
#define GH_REQUIRE_DISPLAY() \
  if (!::gh::test::HasDisplay()) GTEST_SKIP() << "no DISPLAY: run under make test (Xvfb)"
