/*
 * Implements the half-float conversions of TPacket and the helpers that copy, empty or refill its
 * memory bank, each leaving the packet it fills at position 0.
 */
#include "net/packet.h"

#include <cmath>
#include <cstring>

namespace gh {

int TPacket::PackFloat16(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const int sign = int(bits >> 31);
  // Zero keeps its sign: -0.0f packs to 0x8000.
  if ((bits & 0x7FFFFFFFu) == 0) return sign << 15;
  if (std::isinf(value)) return (sign << 15) | 0x7C00;
  if (std::isnan(value)) return 0xFFFF;
  int exponent = int((bits >> 23) & 0xFF) - 127;
  // Adding bit 12 rounds before the low 13 bits are dropped; a carry into bit 23 means the
  // mantissa rolled over, so the exponent goes up by one.
  uint32_t mantissa = (bits & 0x7FFFFFu) + 0x1000u;  // half of the last kept unit
  if (mantissa & 0x800000u) {
    mantissa &= 0x7FFFFFu;
    ++exponent;
  }
  if (exponent > 15) return (sign << 15) | 0x7C00;
  // Magnitudes below 2^-15 flush to signed zero.
  if (exponent < -15) return sign << 15;
  return (sign << 15) | ((exponent + 15) << 10) | int(mantissa >> 13);
}

float TPacket::UnpackFloat16(int bits) {
  bits &= 0xFFFF;
  const float sign = (bits & 0x8000) ? -1.0f : 1.0f;
  const int field = (bits >> 10) & 0x1F;
  const int mantissa = bits & 0x3FF;
  if (field == 31) return mantissa ? std::nanf("") : sign * INFINITY;
  // Field 0 is read as a subnormal: the mantissa times 2^-24.
  if (field == 0) return sign * std::ldexp(float(mantissa), -24);
  // For example 0x3C00 has field 15 and mantissa 0, giving 1024 * 2^-10 = 1.0.
  return sign * std::ldexp(float(mantissa | 0x400), field - 25);
}

Ref<TPacket> TPacket::Copy() {
  Ref<TPacket> copy = Create();
  copy->Assign(Bank()->Buf(), Bank()->Size());
  return copy;
}

void TPacket::Reset() {
  Bank()->Resize(0);
  Seek(0);
}

void TPacket::Assign(const void* data, int64_t size) {
  Bank()->Resize(size);
  if (size > 0) std::memcpy(Bank()->Buf(), data, size_t(size));
  Seek(0);
}

}  // namespace gh
