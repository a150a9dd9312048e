#pragma once
// Writes binary surface records byte by byte from the format's table, independently of
// the engine, for tests and fuzz seeds: int32 version, int32 flags, int32 vertex count,
// the flagged arrays in table order (positions 12, normals 12, texture sets 0 and 1 8
// each, colours 4, binormals 12, tangents 12, bone indices 4, bone weights 4 bytes per
// vertex), int32 index count, 16-bit indices, then the shape record when flag 0x200 is
// set: int32 220 and a serialized collision ("GHCS", version 1, payload, CRC-32).
//
// Every field can be set to a lie (counts, versions, array bytes) and the output cut
// anywhere, so the damaged variants come from the same writer as the sound ones.
// Header-only; the CRC needs zlib.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gh::tools {

struct SurfaceRecordBytes {
  static void I32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((uint32_t(v) >> (8 * i)) & 0xFF));
  }
  static void U16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  static void F32(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    I32(out, static_cast<int32_t>(u));
  }
  static std::string Floats(const std::vector<float>& values) {
    std::string out;
    for (float f : values) F32(out, f);
    return out;
  }
  static std::string Bytes(const std::vector<int>& values) {
    std::string out;
    for (int b : values) out.push_back(static_cast<char>(b & 0xFF));
    return out;
  }
};

// The attribute flags in record order with their bytes per vertex.
inline constexpr std::array<std::pair<int, int>, 9> kSurfaceRecordArrays = {
    {{0x1, 12}, {0x2, 12}, {0x4, 8}, {0x8, 8}, {0x10, 4}, {0x20, 12}, {0x40, 12}, {0x80, 4}, {0x100, 4}}};

struct SurfaceRecord {
  int32_t version = 1;
  int32_t flags = 0;
  int32_t vertexCount = 0;
  // The bytes of each flagged array, by its flag; an array missing here but flagged is
  // written as zeros of the right length.
  std::vector<std::pair<int, std::string>> arrays;
  std::vector<uint32_t> indices;    // written as 16 bits each
  int64_t indexCountOverride = -1;  // the count written, when not the real one
  std::string shape;                // the bytes after the indices (flag 0x200)

  SurfaceRecord& Array(int flag, std::string bytes) {
    flags |= flag;
    arrays.emplace_back(flag, std::move(bytes));
    return *this;
  }
  std::string Write() const {
    std::string out;
    SurfaceRecordBytes::I32(out, version);
    SurfaceRecordBytes::I32(out, flags);
    SurfaceRecordBytes::I32(out, vertexCount);
    if (vertexCount > 0) {
      for (const auto& [flag, bytes] : kSurfaceRecordArrays) {
        if ((flags & flag) == 0) continue;
        bool given = false;
        for (const auto& a : arrays)
          if (a.first == flag) {
            out += a.second;
            given = true;
          }
        if (!given) out.append(size_t(vertexCount) * bytes, '\0');
      }
    }
    SurfaceRecordBytes::I32(out, static_cast<int32_t>(indexCountOverride >= 0 ? indexCountOverride : indices.size()));
    for (uint32_t i : indices) SurfaceRecordBytes::U16(out, i);
    out += shape;
    return out;
  }
};

// A shape record: int32 220, then one serialized collision node wrapped in its header
// and CRC.
inline std::string ShapeRecord(const std::string& node) {
  std::string out;
  SurfaceRecordBytes::I32(out, 220);
  out += "GHCS";
  SurfaceRecordBytes::U16(out, 1);
  SurfaceRecordBytes::U16(out, 0);
  SurfaceRecordBytes::I32(out, static_cast<int32_t>(node.size()));
  out += node;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(node.data()), uInt(node.size()));
  SurfaceRecordBytes::I32(out, static_cast<int32_t>(crc));
  return out;
}

// A triangle-tree node: the vertices (three floats each) and one face per triangle,
// its attribute the triangle's number.
inline std::string TreeNode(const std::vector<float>& vertices, const std::vector<uint32_t>& triangles) {
  std::string out;
  out.push_back(9);  // tree
  out.push_back(0);  // no offset
  SurfaceRecordBytes::U16(out, 0);
  SurfaceRecordBytes::I32(out, 0);  // shape id
  SurfaceRecordBytes::I32(out, static_cast<int32_t>(vertices.size() / 3));
  SurfaceRecordBytes::I32(out, static_cast<int32_t>(triangles.size() / 3));
  for (float f : vertices) SurfaceRecordBytes::F32(out, f);
  for (size_t t = 0; t < triangles.size() / 3; ++t) {
    for (int k = 0; k < 3; ++k) SurfaceRecordBytes::I32(out, static_cast<int32_t>(triangles[t * 3 + k]));
    SurfaceRecordBytes::I32(out, static_cast<int32_t>(t));
  }
  return out;
}

// A box node of the given full sizes.
inline std::string BoxNode(float x, float y, float z) {
  std::string out;
  out.push_back(1);
  out.push_back(0);
  SurfaceRecordBytes::U16(out, 0);
  SurfaceRecordBytes::I32(out, 0);
  SurfaceRecordBytes::F32(out, x);
  SurfaceRecordBytes::F32(out, y);
  SurfaceRecordBytes::F32(out, z);
  return out;
}

// The fixtures every test and the fuzz corpus start from.
// One triangle at z = 0 with every attribute and one index triple.
inline SurfaceRecord FullTriangleRecord() {
  SurfaceRecord r;
  r.vertexCount = 3;
  using B = SurfaceRecordBytes;
  r.Array(0x1, B::Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}));
  r.Array(0x2, B::Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}));
  r.Array(0x4, B::Floats({0, 0, 1, 0, 0, 1}));
  r.Array(0x8, B::Floats({0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f}));
  r.Array(0x10, B::Bytes({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128}));
  r.Array(0x20, B::Floats({0, 1, 0, 0, 1, 0, 0, 1, 0}));
  r.Array(0x40, B::Floats({1, 0, 0, 1, 0, 0, 1, 0, 0}));
  r.Array(0x80, B::Bytes({0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5}));
  r.Array(0x100, B::Bytes({255, 0, 0, 0, 128, 127, 0, 0, 64, 64, 64, 63}));
  r.indices = {0, 1, 2};
  return r;
}

// The smallest record with data: three positions and no indices (52 bytes).
inline SurfaceRecord ThreePositionsRecord() {
  SurfaceRecord r;
  r.vertexCount = 3;
  r.Array(0x1, SurfaceRecordBytes::Floats({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  return r;
}

// A square of two triangles in the plane y = 0 with its own collision embedded.
inline SurfaceRecord SquareWithCollisionRecord() {
  SurfaceRecord r;
  r.vertexCount = 4;
  const std::vector<float> positions = {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1};
  r.Array(0x1, SurfaceRecordBytes::Floats(positions));
  r.indices = {0, 1, 2, 2, 3, 0};
  r.flags |= 0x200;
  r.shape = ShapeRecord(TreeNode(positions, r.indices));
  return r;
}

}  // namespace gh::tools
