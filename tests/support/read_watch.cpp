/*
 * Reads process figures from /proc and turns kilobyte entries into bytes. TimeLimit runs a watcher
 * thread that waits on a condition variable for the flag the destructor sets, and ends the process
 * if that wait times out. WriteWithZeroTail writes the given bytes, then sets the file's length
 * with truncate.
 */
#include "support/read_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace gh::test {

namespace {

// The number after `key` in a /proc file of "key value" lines; -1 when absent.
int64_t ProcValue(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string word;
  // Words are split on whitespace, so a key must match a whole word with its colon, and the value
  // is the next word.
  while (in >> word) {
    if (word != key) continue;
    int64_t value = -1;
    in >> value;
    return value;
  }
  return -1;
}

}  // namespace

int64_t BytesReadSoFar() { return ProcValue("/proc/self/io", "rchar:"); }

int64_t ResetPeakMemory() {
  // Writing 5 to clear_refs resets VmHWM to the current resident size, so the VmRSS read next is
  // the new mark's base.
  std::ofstream("/proc/self/clear_refs") << "5";
  return ProcValue("/proc/self/status", "VmRSS:") * 1024;
}

int64_t PeakMemoryBytes() { return ProcValue("/proc/self/status", "VmHWM:") * 1024; }

TimeLimit::TimeLimit(std::string what, std::chrono::milliseconds limit)
    : watcher_([this, what = std::move(what), limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate absorbs spurious wakeups; true means the destructor set finished_ within
        // limit.
        if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
        std::fprintf(stderr, "%s did not end within %lld ms\n", what.c_str(), static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // _Exit ends at once, running no destructors or atexit handlers.
        std::_Exit(1);
      }) {}

TimeLimit::~TimeLimit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the flag under the mutex means the watcher either sees it before waiting or is woken
    // by the notify.
    finished_ = true;
  }
  done_.notify_one();
  watcher_.join();
}

void WriteWithZeroTail(const std::string& path, const std::string& bytes, int64_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (truncate(path.c_str(), off_t(size)) != 0) throw std::runtime_error("cannot size " + path);
}

}  // namespace gh::test
