#pragma once
// What the harnesses share: starting the file modules once, handing the input to the
// stream layer as an in-memory file, reading the input as a sequence of choices, and
// the rule on exceptions. Bad input may end a read with the engine's runtime error
// (EngineError and its kinds); any other exception escapes and fails the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine_error.h"
#include "platform/stream.h"

namespace gh::fuzz {

// The stream protocols of the file layers: abstract, zip, zip?, zipe and buf.
void StartFileModules();
// StartFileModules once per process, with the log off (refusals would only slow the
// fuzzer down).
void StartFileModulesWithoutLog();
// Loads the physics library built beside the application (for shape files) and
// connects the physics answers, as the engine start-up would.
bool StartPhysicsLibrary();

// The bytes as "incbin::<name>" for the lifetime of this object; afterwards the name
// reads as an empty file. Collects the objects the input left behind at the end.
class MemoryFile {
public:
  MemoryFile(std::string name, const uint8_t* data, size_t size);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string Url() const { return "incbin::" + name_; }

private:
  std::string name_;
};

// Bytes as a stream that hands out at most `step` bytes a read and states no size,
// with what follows them given as zeros up to `zeros` more bytes; it counts what it
// gave. A reader must read the same whatever its reads are cut to, and no further into
// zeros than its format lets it.
class PiecewiseStream : public TStream {
public:
  PiecewiseStream(const uint8_t* data, size_t size, int64_t step, int64_t zeros = 0)
      : data_(data), size_(int64_t(size)), step_(step < 1 ? 1 : step), zeros_(zeros) {}
  int64_t Size() override { return 0; }
  int64_t Pos() override { return -1; }
  int Eof() override { return given >= size_ + zeros_ ? 1 : 0; }
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min({count, step_, size_ + zeros_ - given});
    auto* out = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < n; ++i) out[i] = given + i < size_ ? data_[given + i] : 0;
    given += n;
    return n;
  }
  int64_t given = 0;

private:
  const uint8_t* data_;
  int64_t size_;
  int64_t step_;
  int64_t zeros_;
};

// Runs a reader over input it may reject: the engine's runtime error is a rejection.
template <class F>
bool Rejecting(F&& read) {
  try {
    read();
    return true;
  } catch (const EngineError&) {
    return false;
  }
}

// A reader that broke its contract: stops the run where a sanitizer would.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz harness check failed: %s\n", what);
  std::abort();
}

// Choices taken from the front of the input; zeros once it is used up.
class Choices {
public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Below(uint32_t limit) {  // 0 .. limit-1 from two bytes
    uint32_t v = uint32_t(Byte()) | uint32_t(Byte()) << 8;
    return limit ? v % limit : 0;
  }
  bool Empty() const { return pos_ >= size_; }
  const uint8_t* Rest() const { return data_ + pos_; }
  size_t RestSize() const { return size_ - pos_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace gh::fuzz
