#pragma once
// TPacket: the body of one network message, a stream over its own growing memory bank.
// Reads are bounds-checked: reading past the end raises StreamReadError, which the
// receive loop turns into a dropped message. Values are little-endian; a "line" is the
// text's bytes followed by CR LF.
#include <cstdint>

#include "platform/memory_stream.h"

namespace gh {

class TPacket : public TBankStream {
  GH_OBJECT(TPacket, TBankStream)

public:
  TPacket() = default;
  static Ref<TPacket> Create() { return New<TPacket>(); }

  // Four bytes, exactly like WriteFloat / ReadFloat: the name is historical, no
  // message carries half floats.
  int WriteFloat16(float value) { return WriteFloat(value); }
  float ReadFloat16() { return ReadFloat(); }

  // Conversions between a float and a 16-bit half float (round half up in the
  // mantissa; an exponent of -15 keeps the pattern peers have always produced).
  static int PackFloat16(float value);
  static float UnpackFloat16(int bits);

  // A new packet holding a copy of every byte, at position 0.
  Ref<TPacket> Copy();

  // Empties the packet for reuse, keeping its memory.
  void Reset();
  // Replaces the content with the bytes given, position 0.
  void Assign(const void* data, int64_t size);
};

}  // namespace gh
