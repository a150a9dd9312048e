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

// Forks a child that runs inChild(fd), which must end the child with _exit, writing its
// result to the pipe fd; gives what the child wrote, or why there is nothing (a failure
// when it ended otherwise than with status 0 and exactly `size` bytes written).
template <class InChild>
ChildOutcome<std::string> ForkAndCollect(size_t size, InChild inChild) {
  ChildOutcome<std::string> outcome;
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
    inChild(ends[1]);
    _exit(1);
  }
  close(ends[1]);
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(ends[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.result.append(chunk, size_t(n));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    outcome.failure = "the round's process ended on signal " + std::to_string(WTERMSIG(status));
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || outcome.result.size() != size)
    outcome.failure = "the round's process ended without its result (status " +
                      std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  return outcome;
}

// Writes all of bytes to fd; false when the pipe closes first.
inline bool WriteAll(int fd, const char* bytes, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fd, bytes + sent, size - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// The child's bytes as a Result, or the failure.
template <class Result>
ChildOutcome<Result> AsResult(const ChildOutcome<std::string>& bytes) {
  ChildOutcome<Result> outcome;
  outcome.failure = bytes.failure;
  if (outcome.failure.empty()) std::memcpy(&outcome.result, bytes.result.data(), sizeof(Result));
  return outcome;
}

// Runs work() (returning a Result of plain bytes) in a forked child. The child ends with
// _exit, so nothing of the parent's (buffered output, destructors) runs twice.
template <class Work>
auto InFreshProcess(Work work) -> ChildOutcome<decltype(work())> {
  using Result = decltype(work());
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  return AsResult<Result>(ForkAndCollect(sizeof(Result), [&](int fd) {
    const Result result = work();
    _exit(WriteAll(fd, reinterpret_cast<const char*>(&result), sizeof result) ? 0 : 1);
  }));
}

}  // namespace bench
