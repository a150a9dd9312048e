#include "support/script_calls.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/app_runner.h"
#include "support/sweep_app.h"

namespace gh::test {
namespace {

std::string RunnerScript() {
  std::ifstream in(GH_SOURCE_DIR "/tests/script/script_calls.lua", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the runner with its globals; `replay`, when not empty, is the lines to replay.
ScriptCalls Run(uint32_t seed, int steps, const std::string& replay) {
  AppFolder app;
  WriteSweepFiles(app);
  std::string globals = "CALLS_SEED = " + std::to_string(seed) + "\nCALLS_STEPS = " + std::to_string(steps) + "\n";
  if (!replay.empty()) {
    app.Write("calls_replay.lua", replay);
    globals += "CALLS_REPLAY = \"" + (app.path() / "calls_replay.lua").string() + "\"\n";
  }
  app.WriteStart(SweepPreamble() + globals + RunnerScript());
  // Leaks are not what the runs look for: the sanitizers stop at the end of a run
  // otherwise.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  if (asan.find("detect_leaks") == std::string::npos)
    asan += (asan.empty() ? "" : ":") + std::string("detect_leaks=0");
  // A call that hangs says nothing more: the run is ended once it has used 60 s of
  // processor time in silence, or has been blocked for ten times as long. Rendering
  // in software under the sanitizers can take tens of seconds for a single call.
  AppResult r = app.Run(std::chrono::seconds(3600), {"ASAN_OPTIONS=" + asan}, std::chrono::seconds(60));

  ScriptCalls calls;
  calls.seed = seed;
  calls.err = r.err;
  bool done = false;
  std::string bad;
  for (const std::string& l : r.OutLines()) {
    if (l.rfind("call ", 0) == 0 && l.find(": ") != std::string::npos) {
      calls.calls.push_back(l.substr(l.find(": ") + 2));
    } else if (l.rfind("calls done", 0) == 0) {
      done = true;
    } else if (l.rfind("calls bad line", 0) == 0) {
      bad = l;
    }
  }
  if (r.timedOut) {
    calls.how = "hung";
  } else if (!done || r.exitCode != 0) {
    calls.how = "ended with exit code " + std::to_string(r.exitCode);
  } else if (!bad.empty()) {
    calls.how = "the runner drew a line that does not compile: " + bad;
  }
  calls.fault = !calls.how.empty();
  if (calls.fault && !r.LastWords().empty()) calls.how += ": " + r.LastWords();
  return calls;
}

}  // namespace

std::string ScriptCalls::Describe(size_t last) const {
  std::string s = "script calls, seed " + std::to_string(seed) + ": " + (fault ? how : "ended normally") + "\n";
  s += "after " + std::to_string(calls.size()) + " calls; the last ones (the last ran when it ended):\n";
  for (size_t i = calls.size() > last ? calls.size() - last : 0; i < calls.size(); ++i) {
    s += "  " + std::to_string(i + 1) + ": " + calls[i] + "\n";
  }
  return s;
}

std::string ScriptCalls::Replay() const {
  std::string s;
  for (const std::string& c : calls) s += c + "\n";
  return s;
}

ScriptCalls RunScriptCalls(uint32_t seed, int steps) { return Run(seed, steps, ""); }

ScriptCalls ReplayScriptCalls(const std::string& lines, uint32_t seed) { return Run(seed, 0, lines); }

}  // namespace gh::test
