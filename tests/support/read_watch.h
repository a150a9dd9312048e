#pragma once
// Watching a reader that is handed a file larger than its format lets it read: how many
// bytes it read, how much memory it held, and a time limit on the test's own clock, so
// that a reader that reads without end fails at once instead of at the suite's timeout.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace gh::test {

// Bytes this process has read through read system calls so far (/proc/self/io rchar).
int64_t BytesReadSoFar();

// Starts a new high-water mark of the process's resident memory (/proc/self/clear_refs)
// and gives the resident memory now; PeakMemoryBytes gives the mark. Both in bytes.
int64_t ResetPeakMemory();
int64_t PeakMemoryBytes();

// Ends the process with a message naming `what` when it is still alive after `limit`:
// the test fails on its own clock. Destroying it before then disarms it.
class TimeLimit {
public:
  TimeLimit(std::string what, std::chrono::milliseconds limit);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watcher_;
};

// What one read of a large file cost.
struct ReadCost {
  int64_t bytesRead = 0;
  int64_t memoryGrowth = 0;  // peak resident memory above what it was before
  double seconds = 0;
};

// Runs read under a TimeLimit and measures it.
template <class Read>
ReadCost MeasureRead(const std::string& what, std::chrono::milliseconds limit, Read read) {
  ReadCost cost;
  const int64_t resident = ResetPeakMemory();
  const int64_t before = BytesReadSoFar();
  const auto start = std::chrono::steady_clock::now();
  {
    TimeLimit guard(what, limit);
    read();
  }
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.bytesRead = BytesReadSoFar() - before;
  cost.memoryGrowth = PeakMemoryBytes() - resident;
  return cost;
}

// Makes (or remakes) a file of `bytes` followed by zeros up to `size` bytes in all; the
// zeros are a hole that takes no room on disk.
void WriteWithZeroTail(const std::string& path, const std::string& bytes, int64_t size);

}  // namespace gh::test
