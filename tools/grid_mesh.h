#pragma once
// A square grid mesh for tests and benchmarks: cells x cells squares in y = 0 from
// (0, 0) on, optionally raised by a wave, each square two triangles (a-c-d, a-d-b,
// where a is its corner nearest the origin, b the next along x, c along z).
#include <cmath>
#include <vector>

namespace gh::tools {

struct GridMesh {
  std::vector<float> positions;  // x, y, z for each of the (cells + 1)^2 corners, x fastest
  std::vector<float> uvs;        // u, v for each corner: 0 to 1 across the grid
  std::vector<int> indices;      // three per triangle
};

// The heights are wave * sin(0.3 x) * cos(0.2 z); exactly 0 for no wave.
inline GridMesh MakeGridMesh(int cells, float wave = 0) {
  GridMesh m;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) {
      const float y = wave == 0 ? 0.0f : wave * std::sin(x * 0.3f) * std::cos(z * 0.2f);
      m.positions.insert(m.positions.end(), {float(x), y, float(z)});
      m.uvs.insert(m.uvs.end(), {float(x) / cells, float(z) / cells});
    }
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      const int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
    }
  return m;
}

}  // namespace gh::tools
