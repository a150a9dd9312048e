#pragma once
// A lower soft limit on one of the process's resources while the object lives, inherited
// by the programs it starts (an AppFolder run): a child that runs out of address space or
// of file size without taking the test process down with it.
#include <sys/resource.h>

#include <csignal>

namespace gh::test {

class ResourceLimit {
public:
  ResourceLimit(int resource, rlim_t soft) : resource_(resource) {
    ok_ = getrlimit(resource_, &old_) == 0;
    rlimit lower = old_;
    lower.rlim_cur = soft;
    ok_ = ok_ && setrlimit(resource_, &lower) == 0;
  }
  ~ResourceLimit() {
    if (ok_) setrlimit(resource_, &old_);
  }
  ResourceLimit(const ResourceLimit&) = delete;
  ResourceLimit& operator=(const ResourceLimit&) = delete;
  bool ok() const { return ok_; }

private:
  int resource_;
  rlimit old_{};
  bool ok_ = false;
};

// Files written while it lives end at `bytes`: a write past it fails (its signal,
// which would end the process, ignored meanwhile).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) : old_(std::signal(SIGXFSZ, SIG_IGN)), limit_(RLIMIT_FSIZE, bytes) {}
  ~FileSizeLimit() { std::signal(SIGXFSZ, old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return limit_.ok(); }

private:
  void (*old_)(int);
  ResourceLimit limit_;  // lifted before the signal is restored
};

// A sanitizer reserves terabytes of address space for its shadow memory: an address
// space limit would stop its programs before they start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimitsWork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kAddressSpaceLimitsWork = false;
#else
inline constexpr bool kAddressSpaceLimitsWork = true;
#endif
#else
inline constexpr bool kAddressSpaceLimitsWork = true;
#endif

}  // namespace gh::test
