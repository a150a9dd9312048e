// The random script calls of `make fuzz` (tools/run-fuzzers.sh): runs seed after seed
// (support/script_calls.h) until the time is up, and stops at the first fault, which it
// prints (the seed, how it ended, the last calls) and keeps in the findings folder as
// seed-<seed>.lua (the lines that ran, to replay) and seed-<seed>.txt (the message and
// the program's standard error).
//
//   script_calls --seconds 600 [--seed 1000] [--steps 2000] [--findings DIR]
//   script_calls --seed 1234 [--steps 2000]          one seed
//   script_calls --replay DIR/seed-1234.lua           its lines again
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "support/script_calls.h"

namespace {

int Usage() {
  std::cerr << "usage: script_calls [--seconds N] [--seed S] [--steps N] [--findings DIR] [--replay FILE]\n";
  return 2;
}

void Keep(const gh::test::ScriptCalls& r, const std::string& findings) {
  if (findings.empty()) return;
  std::filesystem::create_directories(findings);
  const std::string stem = findings + "/seed-" + std::to_string(r.seed);
  std::ofstream(stem + ".lua") << r.Replay();
  std::ofstream(stem + ".txt") << r.Describe(100) << "\nstandard error:\n" << r.err;
  std::cout << "kept in " << stem << ".lua (replay: script_calls --replay " << stem << ".lua)\n";
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 0, steps = 2000;
  long long seed = -1;
  std::string findings, replay;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--seconds")
      seconds = std::atol(value.c_str());
    else if (flag == "--seed")
      seed = std::atoll(value.c_str());
    else if (flag == "--steps")
      steps = std::atol(value.c_str());
    else if (flag == "--findings")
      findings = value;
    else if (flag == "--replay")
      replay = value;
    else
      return Usage();
  }
  if (argc % 2 == 0) return Usage();

  if (!replay.empty()) {
    std::ifstream in(replay, std::ios::binary);
    std::stringstream lines;
    lines << in.rdbuf();
    const std::string name = std::filesystem::path(replay).stem().string();
    const uint32_t from = name.rfind("seed-", 0) == 0 ? std::strtoul(name.c_str() + 5, nullptr, 10) : 0;
    gh::test::ScriptCalls r = gh::test::ReplayScriptCalls(lines.str(), from);
    std::cout << r.Describe() << (r.fault ? r.err : "");
    return r.fault ? 1 : 0;
  }

  // Without a seed, each invocation starts somewhere else; the seeds it ran are printed.
  uint32_t next = seed >= 0 ? static_cast<uint32_t>(seed) : std::random_device{}();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long runs = 0, calls = 0;
  do {
    gh::test::ScriptCalls r = gh::test::RunScriptCalls(next, static_cast<int>(steps));
    ++runs;
    calls += static_cast<long>(r.calls.size());
    if (r.fault) {
      std::cout << r.Describe();
      Keep(r, findings);
      return 1;
    }
    std::cout << "seed " << next << ": " << r.calls.size() << " calls, ended normally" << std::endl;
    ++next;
  } while (std::chrono::steady_clock::now() < end);
  std::cout << "script calls found nothing: " << runs << " seeds, " << calls << " calls" << std::endl;
  return 0;
}
