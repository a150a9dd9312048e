#pragma once
// One number for all of a side's answers (matrices, boxes, pixels): the bits of each
// value in order, so two sides agree only when every value is the same to the bit.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace bench {

class Checksum {
public:
  void AddBytes(const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t n = 0; n < count; ++n) value_ = (value_ ^ p[n]) * 1099511628211ull;
  }
  void AddFloats(const float* f, size_t count) {
    for (size_t n = 0; n < count; ++n) value_ = (value_ ^ std::bit_cast<uint32_t>(f[n])) * 1099511628211ull;
  }
  uint64_t Value() const { return value_; }

private:
  uint64_t value_ = 14695981039346656037ull;
};

}  // namespace bench
