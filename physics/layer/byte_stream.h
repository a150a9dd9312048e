#pragma once
// Little-endian byte buffers for serialized collisions. The reader never reads past its
// end: an overrun yields zeros and marks the reader failed.
#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gh::phys {

// Values are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);

class ByteWriter {
public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void Vector(const btVector3& v) {
    F32(v.x());
    F32(v.y());
    F32(v.z());
  }
  // 16 floats, rows i, j, k, translation.
  void Matrix(const btTransform& t);
  void Raw(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
};

class ByteReader {
public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  uint8_t U8() {
    uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    Raw(&v, 2);
    return v;
  }
  uint32_t U32() {
    uint32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  int32_t I32() {
    int32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  // A float that must be finite and at most kMaxExtent in magnitude, else the reader
  // fails.
  float F32();
  btVector3 Vector() {
    const float x = F32(), y = F32(), z = F32();
    return btVector3(x, y, z);
  }
  // 16 finite floats.
  void Matrix(float* out) {
    for (int i = 0; i < 16; ++i) out[i] = F32();
  }
  void Raw(void* out, size_t n) {
    if (!ok_ || static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, p_, n);
    p_ += n;
  }
  // Whether `count` items of `itemSize` bytes can still follow.
  bool Fits(uint64_t count, uint64_t itemSize) const {
    return ok_ && itemSize != 0 && count <= static_cast<uint64_t>(end_ - p_) / itemSize;
  }
  void Fail() { ok_ = false; }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return p_ == end_; }

private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

}  // namespace gh::phys
