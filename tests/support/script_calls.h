#pragma once
// Random sequences of script calls (tests/script/script_calls.lua), run in the
// application in the sweep's folder. A run draws its calls from a seed, or replays
// the lines of an earlier run; it is a fault when the program did not come to the
// end of them by itself: a crash, a sanitizer's report, a hang or an exit.
//
//   ScriptCalls r = RunScriptCalls(7, 1000);
//   if (r.fault) std::cerr << r.Describe();   // the seed, how it ended, the last calls
//   ReplayScriptCalls(r.Replay(), r.seed);     // the same lines again
#include <cstdint>
#include <string>
#include <vector>

namespace gh::test {

struct ScriptCalls {
  uint32_t seed = 0;
  bool fault = false;
  std::string how;                 // how a faulty run ended
  std::vector<std::string> calls;  // the lines that ran, the last one where it ended
  std::string err;                 // the program's standard error

  // The seed, how it ended and the last calls, for a failure's message.
  std::string Describe(size_t last = 20) const;
  // The lines that ran, one a line: what ReplayScriptCalls takes.
  std::string Replay() const;
};

ScriptCalls RunScriptCalls(uint32_t seed, int steps);
// Runs the lines of an earlier run (its Replay()) of the seed given.
ScriptCalls ReplayScriptCalls(const std::string& lines, uint32_t seed);

}  // namespace gh::test
