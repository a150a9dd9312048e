/*
 * Writes a collision as a framed record and reads one back. Serialize has WriteNode lay out the
 * collision tree into a payload, then sends a header (magic, version, flags, payload size), the
 * payload and a CRC-32 trailer. Deserialize checks the header, reads the payload in growing
 * pieces, checks the CRC, and parses the payload through ReadNode. ReadNode dispatches on the
 * node's kind to the readers of trees, height fields, compounds and scenes. Each reader checks
 * counts against the bytes left (Fits) before allocating and releases what it built when it gives
 * up; the parsed result must use up the payload exactly.
 */
#include "physics/layer/serialization.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "physics/layer/compound_collision.h"
#include "physics/layer/height_field_collision.h"
#include "physics/layer/hull_collision.h"
#include "physics/layer/primitive_collision.h"
#include "physics/layer/scene_collision.h"
#include "physics/layer/tree_collision.h"

namespace gh::phys {
namespace {

constexpr char kMagic[4] = {'G', 'H', 'C', 'S'};
constexpr uint16_t kVersion = 1;
// 256 << 20 is 268435456 bytes. The writer refuses to write past this limit and the reader refuses
// to read past it, so the size always fits the header's uint32.
constexpr uint32_t kMaxPayload = 256u << 20;
// ReadNode starts at depth 0, so compounds and scenes may nest 17 levels deep. Anything deeper
// gives null, which bounds the recursion on a damaged record.
constexpr int kMaxDepth = 16;
// Smallest node: kind, flag, reserved, shape id.
constexpr uint64_t kMinNode = 8;

// zlib's crc32 takes a uInt length, so the data is fed in pieces of at most 1 << 30 bytes, chained
// from the initial value that crc32(0, Z_NULL, 0) returns.
uint32_t Crc(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return static_cast<uint32_t>(crc);
}

// The test only works while the primitive kinds run contiguously from box to chamfer cylinder.
bool IsPrimitive(int kind) { return kind >= kNewtonBox && kind <= kNewtonChamferCylinder; }

// Frees a collision that reading gave up on.
struct Owned {
  // Released on scope exit unless Take has handed the pointer on.
  Collision* c = nullptr;
  ~Owned() {
    if (c) c->Release();
  }
  Collision* Take() { return std::exchange(c, nullptr); }
};

Collision* ReadNode(ByteReader& in, int depth);

Collision* ReadTree(ByteReader& in, int shapeId) {
  const uint32_t nv = in.U32(), nt = in.U32();
  // Each vertex is 3 floats (12 bytes). A tree with vertices but no faces counts as damaged.
  if (!in.Fits(nv, 12) || (nv > 0 && nt == 0)) return nullptr;
  std::vector<btVector3> vertices(nv);
  for (btVector3& v : vertices) v = in.Vector();
  // Each face is 3 uint32 indices plus an int32 attribute, 16 bytes in all.
  if (!in.Fits(nt, 16)) return nullptr;
  auto* tree = new TreeCollision(shapeId);
  Owned guard{tree};
  tree->BeginBuild();
  for (uint32_t t = 0; t < nt; ++t) {
    uint32_t i[3];
    for (uint32_t& index : i) index = in.U32();
    const int attribute = in.I32();
    // An index out of range returns null, and the guard releases the half-built tree.
    if (!in.Ok() || i[0] >= nv || i[1] >= nv || i[2] >= nv) return nullptr;
    tree->AddTriangle(vertices[i[0]], vertices[i[1]], vertices[i[2]], attribute);
  }
  tree->EndBuild();
  return guard.Take();
}

Collision* ReadHeightField(ByteReader& in, int shapeId) {
  HeightFieldData d;
  d.width = in.I32();
  d.height = in.I32();
  d.gridsDiagonals = in.I32();
  d.horizontalScale = in.F32();
  d.verticalScale = in.F32();
  d.minSample = in.U16();
  d.maxSample = in.U16();
  if (d.width < 2 || d.height < 2 || d.horizontalScale <= 0 || d.verticalScale < 0) return nullptr;
  // The product is taken in 64 bits so two int32 sides cannot overflow. Each sample needs 3 bytes
  // (2 for elevation, 1 for its attribute): a 3 by 2 grid needs 18.
  const uint64_t n = uint64_t(d.width) * uint64_t(d.height);
  if (!in.Fits(n, 3)) return nullptr;
  d.elevation.resize(n);
  d.attributes.resize(n);
  in.Raw(d.elevation.data(), n * sizeof(uint16_t));
  in.Raw(d.attributes.data(), n);
  if (!in.Ok()) return nullptr;
  return HeightFieldCollision::Create(std::move(d), shapeId);
}

Collision* ReadCompound(ByteReader& in, int shapeId, int depth) {
  const uint32_t n = in.U32();
  // Each member needs at least one minimal node. Reading stops at the first member that fails.
  if (!in.Fits(n, kMinNode)) return nullptr;
  std::vector<Collision*> members;
  members.reserve(n);
  Collision* result = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    Collision* member = ReadNode(in, depth + 1);
    if (!member) break;
    members.push_back(member);
  }
  // The compound is built only when every member was read. The reader's references are released
  // either way.
  if (members.size() == n) result = new CompoundCollision(members, shapeId);
  for (Collision* member : members) member->Release();
  return result;
}

Collision* ReadScene(ByteReader& in, int shapeId, int depth) {
  const uint32_t n = in.U32();
  // Each entry holds a 64-byte matrix plus at least one minimal node.
  if (!in.Fits(n, 64 + kMinNode)) return nullptr;
  auto* scene = new SceneCollision(shapeId);
  Owned guard{scene};
  for (uint32_t i = 0; i < n; ++i) {
    float matrix[16];
    in.Matrix(matrix);
    if (!in.Ok()) return nullptr;
    // The guard drops this loop's reference at the end of each pass, after the proxy is made, or
    // on a failed read.
    Owned member{ReadNode(in, depth + 1)};
    if (!member.c) return nullptr;
    SceneProxy* proxy = scene->CreateProxy(member.c);
    scene->SetProxyMatrix(proxy, matrix);
  }
  scene->Optimize();
  return guard.Take();
}

Collision* ReadNode(ByteReader& in, int depth) {
  if (depth > kMaxDepth) return nullptr;
  const int kind = in.U8();
  const int hasOffset = in.U8();
  const uint16_t reserved = in.U16();
  const int shapeId = in.I32();
  // A has-offset byte other than 0 or 1, or a nonzero reserved field, marks a foreign or damaged
  // record.
  if (!in.Ok() || hasOffset > 1 || reserved != 0) return nullptr;
  float offset[16];
  if (hasOffset) in.Matrix(offset);
  if (!in.Ok()) return nullptr;
  const float* offsetOrNull = hasOffset ? offset : nullptr;
  if (IsPrimitive(kind)) {
    const btVector3 size = in.Vector();
    if (!in.Ok() || size.x() <= 0 || size.y() <= 0 || size.z() <= 0) return nullptr;
    return new PrimitiveCollision(static_cast<NewtonCollisionKind>(kind), size, shapeId, offsetOrNull);
  }
  switch (kind) {
    case kNewtonNull: return new NullCollision(shapeId);
    case kNewtonConvexHull: {
      const uint32_t n = in.U32();
      const float tolerance = in.F32();
      if (!in.Fits(n, 12)) return nullptr;
      std::vector<btVector3> points(n);
      for (btVector3& p : points) p = in.Vector();
      if (!in.Ok()) return nullptr;
      return HullCollision::Create(points, tolerance, shapeId, offsetOrNull);
    }
    case kNewtonCompound: return ReadCompound(in, shapeId, depth);
    case kNewtonTree: return ReadTree(in, shapeId);
    case kNewtonHeightField: return ReadHeightField(in, shapeId);
    case kNewtonScene: return ReadScene(in, shapeId, depth);
    default: return nullptr;
  }
}

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// What a loaded collision derives from its values (bounds, mass properties, placement)
// must be finite, else the record is damaged: nothing would collide with it.
bool DerivedValuesFinite(Collision& c) {
  btVector3 lo, hi;
  c.Shape()->getAabb(btTransform::getIdentity(), lo, hi);
  const MassProperties m = c.Mass();
  const btMatrix3x3& basis = c.Offset().getBasis();
  return Finite(lo) && Finite(hi) && std::isfinite(m.volume) && Finite(m.centre) && Finite(m.inertia[0]) &&
         Finite(m.inertia[1]) && Finite(m.inertia[2]) && Finite(basis[0]) && Finite(basis[1]) && Finite(basis[2]) &&
         Finite(c.Offset().getOrigin());
}

}  // namespace

void WriteNode(ByteWriter& out, const Collision& collision) {
  out.U8(static_cast<uint8_t>(collision.Kind()));
  out.U8(collision.HasOffset() ? 1 : 0);
  out.U16(0);
  out.I32(collision.ShapeId());
  // The matrix is written only when there is an offset, mirroring ReadNode.
  if (collision.HasOffset()) out.Matrix(collision.Offset());
  collision.WritePayload(out);
}

bool Serialize(const Collision& collision, NewtonSerializeCallback write, void* handle) {
  if (!write) return false;
  ByteWriter payload;
  WriteNode(payload, collision);
  const std::vector<uint8_t>& bytes = payload.Bytes();
  // A payload this large is not written at all, so anything written stays within the reader's
  // limit.
  if (bytes.size() > kMaxPayload) return false;
  ByteWriter header;
  header.Raw(kMagic, 4);
  header.U16(kVersion);
  header.U16(0);
  header.U32(static_cast<uint32_t>(bytes.size()));
  ByteWriter trailer;
  trailer.U32(Crc(bytes.data(), bytes.size()));
  auto put = [&](const std::vector<uint8_t>& b) {
    // Large payloads go out in pieces that fit the callback's int size.
    for (size_t done = 0; done < b.size();) {
      // Pieces of 1 << 24 bytes each fit the callback's int size.
      const int n = static_cast<int>(std::min<size_t>(b.size() - done, 1u << 24));
      if (!write(handle, b.data() + done, n)) return false;
      done += n;
    }
    return true;
  };
  return put(header.Bytes()) && put(bytes) && put(trailer.Bytes());
}

Collision* Deserialize(NewtonDeserializeCallback read, void* handle) {
  if (!read) return nullptr;
  uint8_t header[12];
  // The 12 header bytes are 4 of magic, 2 of version, 2 of flags and 4 of payload size.
  if (!read(handle, header, sizeof header)) return nullptr;
  ByteReader h(header, sizeof header);
  char magic[4];
  h.Raw(magic, 4);
  const uint16_t version = h.U16();
  const uint16_t flags = h.U16();
  const uint32_t size = h.U32();
  if (std::memcmp(magic, kMagic, 4) != 0 || version != kVersion || flags != 0 || size > kMaxPayload ||
      size < kMinNode) {
    return nullptr;
  }
  // Read in pieces, so that a damaged size over a short stream costs little memory.
  std::vector<uint8_t> payload;
  while (payload.size() < size) {
    // Each piece is the larger of the bytes held so far and 64 KiB, capped at what remains, so
    // memory grows only as bytes arrive. For 1 MiB the pieces are 64K, 64K, 128K, 256K and 512K.
    const size_t n = std::min<size_t>(size - payload.size(), std::max<size_t>(payload.size(), 1u << 16));
    const size_t at = payload.size();
    payload.resize(at + n);
    if (!read(handle, payload.data() + at, static_cast<int>(n))) return nullptr;
  }
  uint8_t trailer[4];
  if (!read(handle, trailer, sizeof trailer)) return nullptr;
  ByteReader t(trailer, sizeof trailer);
  // The CRC is checked before any parsing, so damaged bytes never reach the node readers.
  if (t.U32() != Crc(payload.data(), payload.size())) return nullptr;
  ByteReader in(payload.data(), payload.size());
  Owned node{ReadNode(in, 0)};
  // AtEnd rejects bytes left after the node, which keeps records self-delimiting.
  if (!node.c || !in.Ok() || !in.AtEnd() || !DerivedValuesFinite(*node.c)) return nullptr;
  return node.Take();
}

}  // namespace gh::phys
