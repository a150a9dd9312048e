#pragma once
// The serialized form of a collision: self-delimiting (a reader consumes exactly what
// the writer produced, so records embed in larger streams), versioned and checked.
//
//   char[4] "GHCS", uint16 version (1), uint16 flags (0), uint32 payload size N,
//   N bytes: one node, uint32 CRC-32 of the payload.
//   node: uint8 kind, uint8 has offset, uint16 0, int32 shape id, [16 floats offset],
//         then by kind: primitives 3 floats (sizes); hull uint32 n, float tolerance,
//         n vertices; compound uint32 n, n nodes; tree uint32 vertices, uint32 faces,
//         vertices, faces as 3 uint32 indices + int32 attribute; height field int32
//         width, height, diagonals, float horizontal and vertical scale, uint16 lowest
//         and highest sample at creation, width*height uint16 samples, width*height
//         attribute bytes; scene uint32 n, n times (16 floats matrix, node).
// All values little-endian. A damaged, truncated or foreign record gives no collision.
#include "physics/layer/byte_stream.h"
#include "physics/layer/collision.h"

namespace gh::phys {

void WriteNode(ByteWriter& out, const Collision& collision);
// Writes the whole record through `write`; false when a write failed.
bool Serialize(const Collision& collision, NewtonSerializeCallback write, void* handle);
// Reads one record through `read`; null for any failure.
Collision* Deserialize(NewtonDeserializeCallback read, void* handle);

}  // namespace gh::phys
