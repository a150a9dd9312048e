#pragma once
// What the harnesses share: starting the file modules once, handing the input to the
// stream layer as an in-memory file, reading the input as a sequence of choices, and
// the rule on exceptions. Bad input may end a read with the engine's runtime error
// (EngineError and its kinds); any other exception escapes and fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine_error.h"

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
