// Work run in a child process forked for it, its result handed back through a pipe.
//
// A round that builds and frees scenes of thousands of bodies leaves the heap changed
// for the next: freed blocks are handed out again in another order, the bodies of a
// later scene lie farther apart in memory, and a side slows down from round to round
// for reasons of its neighbour's. A child starts from the parent's heap as it stands
// and its frees die with it: every round of every side meets the same heap.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace bench {

// What a child did: its result, or why there is none.
template <class Result>
struct ChildOutcome {
  Result result{};
  std::string failure;  // empty when the child handed its result back
};

// Runs work() (returning a Result of plain bytes) in a forked child. The child ends with
// _exit, so nothing of the parent's (buffered output, destructors) runs twice.
template <class Work>
auto InFreshProcess(Work work) -> ChildOutcome<decltype(work())> {
  using Result = decltype(work());
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  ChildOutcome<Result> outcome;
  int ends[2];
  if (pipe(ends) != 0) {
    outcome.failure = std::string("no pipe: ") + std::strerror(errno);
    return outcome;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    outcome.failure = std::string("no child process: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return outcome;
  }
  if (child == 0) {
    close(ends[0]);
    const Result result = work();
    const auto* bytes = reinterpret_cast<const char*>(&result);
    size_t sent = 0;
    while (sent < sizeof result) {
      const ssize_t n = write(ends[1], bytes + sent, sizeof result - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      sent += size_t(n);
    }
    _exit(0);
  }
  close(ends[1]);
  auto* bytes = reinterpret_cast<char*>(&outcome.result);
  size_t received = 0;
  while (received < sizeof(Result)) {
    const ssize_t n = read(ends[0], bytes + received, sizeof(Result) - received);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received += size_t(n);
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    outcome.failure = "the round's process ended on signal " + std::to_string(WTERMSIG(status));
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received != sizeof(Result))
    outcome.failure = "the round's process ended without its result";
  return outcome;
}

}  // namespace bench
