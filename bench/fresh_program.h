// Work run in this program started anew: a child process that executes the program's
// own file again, as a user starts it, so the work meets a heap, page tables and caches
// that no earlier round touched (a forked child, fresh_process.h, starts from its
// parent's heap and mappings as they stand).
//
// The child is told what to run by its arguments: "--fresh-round=<name>", the round's
// own arguments, and "--result-fd=<n>", the pipe on which it writes its result. The
// program's main hands such a start to RunFreshRound before anything else.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "fresh_process.h"

namespace bench {

namespace fresh_program_detail {

// The rounds a program can run in a fresh start, by name: each takes the round's
// arguments and gives its result's bytes.
using Round = std::function<std::string(const std::vector<std::string>&)>;
inline std::map<std::string, Round>& Rounds() {
  static std::map<std::string, Round> rounds;
  return rounds;
}

}  // namespace fresh_program_detail

// Makes `work(arguments)` (returning a Result of plain bytes) runnable by name in a fresh
// start of this program. Register before main calls RunFreshRound.
template <class Result, class Work>
bool RegisterFreshRound(const std::string& name, Work work) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  fresh_program_detail::Rounds()[name] = [work](const std::vector<std::string>& arguments) {
    const Result result = work(arguments);
    return std::string(reinterpret_cast<const char*>(&result), sizeof result);
  };
  return true;
}

// In main, first: when the program was started for a round, runs it, writes its result
// and ends the process (with status 0 only when the whole result was written). Returns
// for an ordinary start.
inline void RunFreshRound(int argc, char** argv) {
  std::string name;
  int fd = -1;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--fresh-round=", 0) == 0) {
      name = a.substr(14);
    } else if (a.rfind("--result-fd=", 0) == 0) {
      fd = std::atoi(a.c_str() + 12);
    } else {
      arguments.push_back(a);
    }
  }
  if (name.empty()) return;
  const auto round = fresh_program_detail::Rounds().find(name);
  if (round == fresh_program_detail::Rounds().end() || fd < 0) {
    std::fprintf(stderr, "no fresh round named %s\n", name.c_str());
    _exit(2);
  }
  const std::string bytes = round->second(arguments);
  std::fflush(nullptr);
  _exit(WriteAll(fd, bytes.data(), bytes.size()) ? 0 : 1);
}

// Starts this program anew for the named round with its arguments and waits for its
// result. The child shares standard output and error with this process.
template <class Result>
ChildOutcome<Result> InFreshProgram(const std::string& name, const std::vector<std::string>& arguments) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  // Everything the child's exec needs is made before the fork: after it, in a process
  // with other threads, only async-signal-safe calls may run. The child finds the pipe
  // at a number fixed here.
  constexpr int kResultFd = 200;
  std::vector<std::string> words = {"/proc/self/exe", "--fresh-round=" + name,
                                    "--result-fd=" + std::to_string(kResultFd)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return AsResult<Result>(ForkAndCollect(sizeof(Result), [&](int fd) {
    if (fd == kResultFd || dup2(fd, kResultFd) == kResultFd) execv(argv[0], argv.data());
  }));
}

}  // namespace bench
