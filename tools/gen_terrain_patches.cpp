// Generates the five terrain patch meshes that the engine embeds:
//   gen_terrain_patches <output folder>
// writes patch1..patch5 ".vertexarray" (x, y, z floats per vertex) and ".indicearray"
// (unsigned 16-bit indices, three per triangle), little-endian and headerless.
//
// Every patch covers the square 0..64 on x and z at y = 0 and keeps all 256 unit-spaced
// border points, so patches of different levels meet without cracks. Level 1 is the
// full 65 x 65 grid; level L (2..5) keeps the interior points at 2^(L-2) + k * 2^(L-1).
// The interior grid is split cell by cell along one diagonal and joined to the border
// by a ring of fans. Every triangle faces +y. Level 3 gives each triangle its own three
// vertices; levels 2 and 4 repeat some points so that their vertex counts reach the
// sizes the terrain expects.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/file_output.h"

namespace {

constexpr int kSide = 64;

struct Point {
  int x, z;
  bool operator<(const Point& o) const { return x != o.x ? x < o.x : z < o.z; }
};

// The y component of (b - a) x (c - a) for points in the y = 0 plane.
long CrossY(Point a, Point b, Point c) {
  const long bx = b.x - a.x, bz = b.z - a.z, cx = c.x - a.x, cz = c.z - a.z;
  return bz * cx - bx * cz;
}

bool OnBorder(Point p) { return p.x == 0 || p.z == 0 || p.x == kSide || p.z == kSide; }

class PatchBuilder {
public:
  explicit PatchBuilder(bool shareVertices) : share_(shareVertices) {}

  // Adds a triangle facing +y. Vertices get their numbers on first use, last corner
  // first, which keeps level 1's leading vertices in their established order.
  void AddTriangle(Point a, Point b, Point c) {
    long area = CrossY(a, b, c);
    if (area == 0) throw std::logic_error("degenerate patch triangle");
    if (area < 0) std::swap(b, c);
    const int ic = Index(c), ib = Index(b), ia = Index(a);
    triangles_.push_back({ia, ib, ic});
  }

  // Repeats points (border points first) until the vertex count is reached. Each copy
  // takes over one use of its original, so no vertex is left unused.
  void PadWithRepeatedPoints(size_t vertexCount) {
    std::vector<int> uses(vertices_.size(), 0);
    for (const auto& t : triangles_)
      for (int i : t) ++uses[i];
    std::vector<int> candidates;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < vertices_.size(); ++i)
        if (OnBorder(vertices_[i]) == (pass == 0) && uses[i] >= 2) candidates.push_back(int(i));
    for (int original : candidates) {
      if (vertices_.size() >= vertexCount) break;
      const int copy = int(vertices_.size());
      vertices_.push_back(vertices_[original]);
      bool moved = false;
      for (auto t = triangles_.rbegin(); t != triangles_.rend() && !moved; ++t)
        for (int& i : *t)
          if (i == original) {
            i = copy;
            moved = true;
            break;
          }
    }
  }

  const std::vector<Point>& vertices() const { return vertices_; }
  const std::vector<std::array<int, 3>>& triangles() const { return triangles_; }

private:
  int Index(Point p) {
    if (share_) {
      auto it = index_.find(p);
      if (it != index_.end()) return it->second;
      index_.emplace(p, int(vertices_.size()));
    }
    vertices_.push_back(p);
    return int(vertices_.size()) - 1;
  }

  bool share_;
  std::map<Point, int> index_;
  std::vector<Point> vertices_;
  std::vector<std::array<int, 3>> triangles_;
};

// Splits the cell with corners (x, z) and (x + s, z + s) along that diagonal.
void AddCell(PatchBuilder& b, int x, int z, int s) {
  b.AddTriangle({x, z}, {x, z + s}, {x + s, z + s});
  b.AddTriangle({x + s, z + s}, {x + s, z}, {x, z});
}

// Side coordinates: t along the side, d the depth into the square. The four sides are
// quarter turns of each other.
Point SidePoint(int side, int t, int d) {
  switch (side) {
    case 0: return {t, d};
    case 1: return {kSide - d, t};
    case 2: return {kSide - t, kSide - d};
    default: return {d, kSide - t};
  }
}

struct Level {
  int vertices, triangles;    // the sizes the terrain expects
  int count, spacing, first;  // interior grid: count x count points
};

constexpr std::array<Level, 5> kLevels = {{
    {4225, 8192, 63, 1, 1},
    {1536, 2302, 32, 2, 1},
    {2298, 766, 16, 4, 2},
    {588, 382, 8, 8, 4},
    {272, 286, 4, 16, 8},
}};

PatchBuilder BuildPatch(int levelNumber) {
  const Level& lv = kLevels[levelNumber - 1];
  PatchBuilder b(levelNumber != 3);
  if (levelNumber == 1) {
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) AddCell(b, x, z, 1);
    return b;
  }
  const int n = lv.count, s = lv.spacing, f = lv.first;
  for (int k = 0; k + 1 < n; ++k)
    for (int j = 0; j + 1 < n; ++j) AddCell(b, f + j * s, f + k * s, s);

  auto a = [&](int k) { return f + k * s; };
  for (int side = 0; side < 4; ++side) {
    auto P = [&](int t, int d) { return SidePoint(side, t, d); };
    if (levelNumber == 2) {
      // The unit square at the side's starting corner, then the row joined to the border.
      b.AddTriangle(P(0, 0), P(1, 0), P(0, 1));
      b.AddTriangle(P(0, 1), P(1, 1), P(1, 0));
      for (int k = 0; k + 1 < n; ++k) b.AddTriangle(P(a(k), f), P(a(k + 1), f), P(a(k), 0));
      for (int k = 1; k < n; ++k)
        for (int t = a(k - 1); t < a(k); ++t) b.AddTriangle(P(a(k), f), P(t, 0), P(t + 1, 0));
    } else {
      // Each row point fans over the border segments within half a spacing of it; each
      // row segment meets the border point between its ends.
      for (int k = 0; k < n; ++k) {
        for (int t = a(k) - s / 2; t < a(k) + s / 2; ++t) b.AddTriangle(P(a(k), f), P(t, 0), P(t + 1, 0));
        if (k + 1 < n) b.AddTriangle(P(a(k), f), P(a(k + 1), f), P(a(k) + s / 2, 0));
      }
    }
  }
  b.PadWithRepeatedPoints(size_t(lv.vertices));
  return b;
}

void PutFloat(std::string& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) out.push_back(char((bits >> (8 * i)) & 0xFF));
}

void WritePatch(const std::string& folder, int levelNumber) {
  const PatchBuilder b = BuildPatch(levelNumber);
  const Level& lv = kLevels[levelNumber - 1];
  if (b.vertices().size() != size_t(lv.vertices) || b.triangles().size() != size_t(lv.triangles))
    throw std::logic_error("patch " + std::to_string(levelNumber) + " has " + std::to_string(b.vertices().size()) +
                           " vertices and " + std::to_string(b.triangles().size()) + " triangles");
  std::string vertexBytes, indexBytes;
  for (const Point& p : b.vertices()) {
    PutFloat(vertexBytes, float(p.x));
    PutFloat(vertexBytes, 0.0f);
    PutFloat(vertexBytes, float(p.z));
  }
  for (const auto& t : b.triangles())
    for (int i : t) {
      indexBytes.push_back(char(i & 0xFF));
      indexBytes.push_back(char((i >> 8) & 0xFF));
    }
  const std::string base = folder + "/patch" + std::to_string(levelNumber);
  gh::tools::WriteBinaryFile(base + ".vertexarray", vertexBytes);
  gh::tools::WriteBinaryFile(base + ".indicearray", indexBytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  try {
    for (int level = 1; level <= 5; ++level) WritePatch(argv[1], level);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_terrain_patches: %s\n", e.what());
    return 1;
  }
  return 0;
}
