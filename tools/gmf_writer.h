#pragma once
// Writes GMF model files from the format, independently of the engine (which has no GMF
// writer), for tests, fuzz seeds and benchmarks.
//
// A file is one chunk; a chunk is int32 id, int32 child count, int32 data size, the data,
// then the children, each a chunk of the same layout. All numbers are little-endian
// int32 or IEEE float32. Chunk kinds: 1 FILE (int version), 2 NODE and 3 MESH (a matrix
// of 16 floats), 4 BONE (matrix, int bone index), 5 VERTEXARRAY (int count, kind, data
// type, elements per vertex, then the elements), 6 INDICEARRAY (int count, primitive,
// data type, then the indices), 7 PROPERTIES (int pair count, then key and value lines),
// 8 ANIMATIONKEYS (int key count, then a matrix per key), 9 AABB (13 floats), 10 SURFACE
// (no data), 11 a collision shape record; any other id is skipped with its data while its
// children still count.
//
// Every header field can be made to lie (child count, data size) and the output cut
// anywhere, so damaged variants come from the same writer as the sound ones.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gh::tools {

enum GMFChunkId {
  kGMFFile = 1,
  kGMFNode = 2,
  kGMFMesh = 3,
  kGMFBone = 4,
  kGMFVertexArray = 5,
  kGMFIndexArray = 6,
  kGMFProperties = 7,
  kGMFAnimationKeys = 8,
  kGMFAABB = 9,
  kGMFSurface = 10,
  kGMFShape = 11,
};

// Vertex array kinds and the data types that size their elements (4: 2 bytes, 7 and 8:
// 4 bytes, 9: 8 bytes, any other: 1 byte).
enum GMFVertexKind {
  kGMFPositions = 1,
  kGMFNormals = 2,
  kGMFTexCoords = 3,
  kGMFColors = 4,
  kGMFTangents = 5,
  kGMFBinormals = 6,
  kGMFBoneIndices = 7,
  kGMFBoneWeights = 8,
};
enum GMFDataType { kGMFByte = 2, kGMFShort = 4, kGMFInt = 7, kGMFFloat = 8, kGMFDouble = 9 };

// 16 floats: rows i, j, k (with their w entries) and the translation row.
using GMFMatrix = std::array<float, 16>;

inline GMFMatrix GMFIdentity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline GMFMatrix GMFTranslation(float x, float y, float z) {
  GMFMatrix m = GMFIdentity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

struct GMFBytes {
  static void I32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((uint32_t(v) >> (8 * i)) & 0xFF));
  }
  static void F32(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    I32(out, static_cast<int32_t>(u));
  }
  static std::string Ints(const std::vector<int32_t>& values) {
    std::string out;
    for (int32_t v : values) I32(out, v);
    return out;
  }
  static std::string Floats(const std::vector<float>& values) {
    std::string out;
    for (float f : values) F32(out, f);
    return out;
  }
  static std::string Matrix(const GMFMatrix& m) {
    std::string out;
    for (float f : m) F32(out, f);
    return out;
  }
  // Each value as one byte, two bytes or four bytes.
  static std::string Packed(const std::vector<uint32_t>& values, int bytes) {
    std::string out;
    for (uint32_t v : values)
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  }
};

struct GMFChunk {
  int32_t id = 0;
  std::string data;
  std::vector<GMFChunk> children;
  std::optional<int32_t> childCount;  // written instead of the real count
  std::optional<int32_t> dataSize;    // written instead of the real data size

  GMFChunk() = default;
  GMFChunk(int32_t chunkId, std::string bytes) : id(chunkId), data(std::move(bytes)) {}

  GMFChunk& Add(GMFChunk child) {
    children.push_back(std::move(child));
    return *this;
  }
  // Writes the chunk and its children in place.
  void WriteTo(std::string& out) const {
    GMFBytes::I32(out, id);
    GMFBytes::I32(out, childCount.value_or(static_cast<int32_t>(children.size())));
    GMFBytes::I32(out, dataSize.value_or(static_cast<int32_t>(data.size())));
    out += data;
    for (const GMFChunk& c : children) c.WriteTo(out);
  }
  std::string Write() const {
    std::string out;
    WriteTo(out);
    return out;
  }
};

// ---- Typed chunks ---------------------------------------------------------------------

inline GMFChunk GMFFileChunk(int32_t version = 1) { return {kGMFFile, GMFBytes::Ints({version})}; }
inline GMFChunk GMFNodeChunk(const GMFMatrix& m = GMFIdentity()) { return {kGMFNode, GMFBytes::Matrix(m)}; }
inline GMFChunk GMFMeshChunk(const GMFMatrix& m = GMFIdentity()) { return {kGMFMesh, GMFBytes::Matrix(m)}; }
inline GMFChunk GMFBoneChunk(const GMFMatrix& m, int32_t boneIndex) {
  return {kGMFBone, GMFBytes::Matrix(m) + GMFBytes::Ints({boneIndex})};
}
inline GMFChunk GMFSurfaceChunk(std::string ignoredData = "") { return {kGMFSurface, std::move(ignoredData)}; }

// A vertex array as the file states it: count, kind, data type, elements per vertex and
// the element bytes (whatever their length).
inline GMFChunk GMFVertexArrayChunk(int32_t count, int32_t kind, int32_t dataType, int32_t elements,
                                    const std::string& bytes) {
  return {kGMFVertexArray, GMFBytes::Ints({count, kind, dataType, elements}) + bytes};
}
// Float arrays (positions, normals, texture coordinates, tangents, binormals):
// `components` floats per vertex.
inline GMFChunk GMFFloatArrayChunk(int32_t kind, int components, const std::vector<float>& values) {
  return GMFVertexArrayChunk(static_cast<int32_t>(values.size() / size_t(components)), kind, kGMFFloat, components,
                             GMFBytes::Floats(values));
}
inline GMFChunk GMFPositionsChunk(const std::vector<float>& xyz) { return GMFFloatArrayChunk(kGMFPositions, 3, xyz); }
inline GMFChunk GMFNormalsChunk(const std::vector<float>& xyz) { return GMFFloatArrayChunk(kGMFNormals, 3, xyz); }
inline GMFChunk GMFTexCoordsChunk(const std::vector<float>& uv) { return GMFFloatArrayChunk(kGMFTexCoords, 2, uv); }
// Byte arrays of four per vertex (colours, bone indices, bone weights).
inline GMFChunk GMFByteArrayChunk(int32_t kind, const std::vector<uint32_t>& bytes) {
  return GMFVertexArrayChunk(static_cast<int32_t>(bytes.size() / 4), kind, kGMFByte, 4, GMFBytes::Packed(bytes, 1));
}

// An index array of 8-bit (data type 2), 16-bit (4) or 32-bit (7) indices; any other
// data type writes one byte per index as the format sizes it.
inline GMFChunk GMFIndexArrayChunk(const std::vector<uint32_t>& indices, int32_t dataType = kGMFShort,
                                   int32_t primitive = 4) {
  const int bytes = dataType == kGMFShort ? 2 : dataType == kGMFInt ? 4 : 1;
  return {kGMFIndexArray, GMFBytes::Ints({static_cast<int32_t>(indices.size()), primitive, dataType}) +
                              GMFBytes::Packed(indices, bytes)};
}

// Key and value lines, each ended by the terminator ("\n", "\r\n" or a zero byte; an
// empty terminator leaves the last value running to the end of the data).
inline GMFChunk GMFPropertiesChunk(const std::vector<std::pair<std::string, std::string>>& pairs,
                                   const std::string& terminator = "\n") {
  std::string data = GMFBytes::Ints({static_cast<int32_t>(pairs.size())});
  for (const auto& [key, value] : pairs) data += key + terminator + value + terminator;
  return {kGMFProperties, data};
}

inline GMFChunk GMFAnimationKeysChunk(const std::vector<GMFMatrix>& keys) {
  std::string data = GMFBytes::Ints({static_cast<int32_t>(keys.size())});
  for (const GMFMatrix& m : keys) data += GMFBytes::Matrix(m);
  return {kGMFAnimationKeys, data};
}

// x0, y0, z0, x1, y1, z1, cx, cy, cz, w, h, d, radius.
inline GMFChunk GMFAABBChunk(const std::array<float, 13>& box) {
  return {kGMFAABB, GMFBytes::Floats(std::vector<float>(box.begin(), box.end()))};
}

// A collision shape record (int 220 and the serialized collision) as chunk 11.
inline GMFChunk GMFShapeChunk(std::string shapeRecord) { return {kGMFShape, std::move(shapeRecord)}; }

// ---- Ready-made models ----------------------------------------------------------------

// A surface of `positions` (three floats per vertex) and 16-bit triangle indices.
inline GMFChunk GMFTriangleSurface(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
  GMFChunk s = GMFSurfaceChunk();
  s.Add(GMFPositionsChunk(positions));
  s.Add(GMFIndexArrayChunk(indices));
  return s;
}

// FILE > MESH > SURFACE holding one triangle.
inline GMFChunk GMFTriangleModel() {
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

// A flat square floor of side `size` at y = 0, centred on the origin, in a grid of
// cells x cells squares (two triangles each), facing up.
inline GMFChunk GMFFloorModel(float size, int cells = 1) {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  const float step = size / static_cast<float>(cells), h = size / 2;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) positions.insert(positions.end(), {-h + x * step, 0.0f, -h + z * step});
  const uint32_t row = static_cast<uint32_t>(cells + 1);
  for (uint32_t z = 0; z < uint32_t(cells); ++z)
    for (uint32_t x = 0; x < uint32_t(cells); ++x) {
      const uint32_t a = z * row + x, b = a + 1, c = a + row, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  GMFChunk surface = GMFSurfaceChunk();
  surface.Add(GMFPositionsChunk(positions));
  std::vector<float> normals;
  for (size_t i = 0; i < positions.size() / 3; ++i) normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
  surface.Add(GMFNormalsChunk(normals));
  surface.Add(GMFIndexArrayChunk(indices, positions.size() / 3 > 65535 ? kGMFInt : kGMFShort));
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFPropertiesChunk({{"name", "floor"}}));
  mesh.Add(std::move(surface));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

// FILE > MESH (named) > SURFACE with positions and normals (three floats per vertex),
// RGBA byte colours and 16-bit triangle indices.
inline GMFChunk GMFColouredMeshFile(const std::string& name, const std::vector<float>& positions,
                                    const std::vector<float>& normals, const std::vector<uint32_t>& colors,
                                    const std::vector<uint32_t>& indices) {
  GMFChunk surface = GMFSurfaceChunk();
  surface.Add(GMFPositionsChunk(positions));
  surface.Add(GMFNormalsChunk(normals));
  surface.Add(GMFByteArrayChunk(kGMFColors, colors));
  surface.Add(GMFIndexArrayChunk(indices));
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFPropertiesChunk({{"name", name}}));
  mesh.Add(std::move(surface));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

// A closed box standing on the origin: x and z from -halfWidth to halfWidth, y from 0
// to height; each face a grid of cells x cells squares (two triangles each) with its
// normal, every vertex in one colour (RGBA bytes). Faces turn clockwise to their
// viewer, as the engine's front faces do.
inline GMFChunk GMFBoxModel(float halfWidth, float height, int cells, const std::array<uint32_t, 4>& rgba) {
  std::vector<float> positions, normals;
  std::vector<uint32_t> colors, indices;
  const float centre[3] = {0, height / 2, 0}, half[3] = {halfWidth, height / 2, halfWidth};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      // n the face normal, v another axis, u = n x v: u x v = -n winds the face clockwise
      // seen from outside.
      float n[3] = {0, 0, 0}, v[3] = {0, 0, 0};
      n[axis] = float(sign);
      v[(axis + 1) % 3] = 1;
      const float u[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
      const int ua = u[0] != 0 ? 0 : (u[1] != 0 ? 1 : 2), va = (axis + 1) % 3;
      const uint32_t first = uint32_t(positions.size() / 3), row = uint32_t(cells + 1);
      for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
          const float a = -1 + 2 * float(i) / float(cells), b = -1 + 2 * float(j) / float(cells);
          for (int c = 0; c < 3; ++c)
            positions.push_back(centre[c] + n[c] * half[c] + u[c] * a * half[ua] + v[c] * b * half[va]);
          normals.insert(normals.end(), {n[0], n[1], n[2]});
          colors.insert(colors.end(), rgba.begin(), rgba.end());
        }
      for (uint32_t j = 0; j < uint32_t(cells); ++j)
        for (uint32_t i = 0; i < uint32_t(cells); ++i) {
          const uint32_t p0 = first + j * row + i, p1 = p0 + 1, p2 = p0 + row, p3 = p2 + 1;
          indices.insert(indices.end(), {p0, p2, p1, p1, p2, p3});
        }
    }
  return GMFColouredMeshFile("box", positions, normals, colors, indices);
}

// A model with a bit of everything: a named node, a mesh moved, turned and scaled with
// a surface of every array kind and 8-bit indices, a bone chain with keys, and a node
// with a box.
inline GMFChunk GMFEveryChunkModel() {
  GMFChunk surface = GMFSurfaceChunk("junk");
  surface.Add(GMFPositionsChunk({0, 0, 0, 1, 0, 0, 0, 1, 0}));
  surface.Add(GMFNormalsChunk({0, 0, 1, 0, 0, 1, 0, 0, 1}));
  surface.Add(GMFTexCoordsChunk({0, 0, 1, 0, 0, 1}));
  surface.Add(GMFTexCoordsChunk({0.5f, 0.5f, 1, 1, 0, 0}));
  surface.Add(GMFByteArrayChunk(kGMFColors, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128}));
  surface.Add(GMFFloatArrayChunk(kGMFTangents, 3, {1, 0, 0, 1, 0, 0, 1, 0, 0}));
  surface.Add(GMFFloatArrayChunk(kGMFBinormals, 3, {0, 1, 0, 0, 1, 0, 0, 1, 0}));
  surface.Add(GMFByteArrayChunk(kGMFBoneIndices, {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}));
  surface.Add(GMFByteArrayChunk(kGMFBoneWeights, {255, 0, 0, 0, 128, 127, 0, 0, 64, 191, 0, 0}));
  surface.Add(GMFIndexArrayChunk({0, 1, 2}, kGMFByte, 5));
  surface.Add(GMFPropertiesChunk({{"Material", "tag::Textures/Crate.PNG"}}));

  GMFMatrix turned = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 1, 2, 3, 1};  // yaw 90, scale 2
  GMFChunk mesh = GMFMeshChunk(turned);
  mesh.Add(GMFPropertiesChunk({{"Name", "Crate"}, {"Colour", "Red Wine"}}, "\r\n"));
  mesh.Add(std::move(surface));
  GMFChunk upper = GMFBoneChunk(GMFTranslation(0, 1, 0), 1);
  upper.Add(GMFAnimationKeysChunk({GMFTranslation(0, 1, 0), GMFTranslation(0, 2, 0)}));
  GMFChunk lower = GMFBoneChunk(GMFIdentity(), 0);
  lower.Add(GMFPropertiesChunk({{"name", "hip"}}, std::string(1, '\0')));
  lower.Add(std::move(upper));
  mesh.Add(std::move(lower));

  GMFChunk node = GMFNodeChunk(GMFTranslation(5, 0, 0));
  node.Add(GMFPropertiesChunk({{"NAME", "helper"}}));
  node.Add(GMFAABBChunk({-1, -1, -1, 1, 1, 1, 0, 0, 0, 2, 2, 2, 1.7320508f}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  file.Add(std::move(node));
  return file;
}

}  // namespace gh::tools
