// TTerrain: reading and changing the CPU samples, and the normals computed from them.
#include <algorithm>
#include <cmath>

#include "platform/pixmap.h"
#include "platform/random.h"
#include "terrain/sector.h"
#include "terrain/terrain.h"

namespace gh {

namespace {

// Samples are 16-bit; a normalised height of 0..1 maps onto 0..65535.
constexpr float kMaxSample = 65535.0f;

// Clamps v to 0..hi.
inline int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// A normalised height as a sample: truncated toward zero and clamped; NaN stores 0.
inline unsigned short ToSample(float height) {
  // For example 0.5 gives 32767.5, stored as 32767; a negative height stores 0 and 1.2 stores
  // 65535.
  const float e = height * kMaxSample;
  if (!(e > 0)) return 0;
  if (e >= kMaxSample) return 65535;
  return static_cast<unsigned short>(e);
}

}  // namespace

// Out-of-range coordinates read the nearest edge sample: with R = 4, x = -1 reads column 0 and x =
// 5 reads column 3, so border neighbours repeat the edge.
float TTerrain::GetHeight(int x, int y) {
  const unsigned short* s = Samples();
  if (!s || resolution < 1) return 0;
  const int last = resolution - 1;
  return float(s[size_t(Clamp(y, last)) * resolution + Clamp(x, last)]) / kMaxSample;
}

int TTerrain::SetHeight(int x, int y, float height, int update) {
  unsigned short* s = Samples();
  // Writes outside the grid are dropped silently and still return 0.
  if (!s || x < 0 || y < 0 || x >= resolution || y >= resolution) return 0;
  const unsigned short e = ToSample(height);
  s[size_t(y) * resolution + x] = e;
  // A non-zero update uploads just this one texel to the GPU heightmap.
  if (update != 0) UpdateHeightmap(x, y, 1, 1);
  // The bounds grow by the height given; a value that is not finite counts as stored.
  GrowSectorBounds(x, y, (std::isfinite(height) ? height : float(e) / kMaxSample) * scale->y);
  return 0;
}

// A grid point on a sector corner belongs to up to four sectors; each one's vertical bounds are
// only widened, never narrowed.
void TTerrain::GrowSectorBounds(int x, int y, float v) {
  TSector* found[4];
  const int n = GetSectorAtPoints(x, y, found, 4);
  for (int k = 0; k < n; ++k) {
    AABBf& b = found[k]->aabb;
    b.y0 = std::min(b.y0, v);
    b.y1 = std::max(b.y1, v);
    b.Update();
  }
}

Vec3f TTerrain::SampleNormal(int x, int y) {
  // Diagonal neighbours weigh c = 1/sqrt(2) and d = 1 + 2c, so each three-sample average divides
  // by its total weight.
  constexpr float c = 0.70710677f, d = 2.4142136f;
  const float tl = GetHeight(x - 1, y - 1), t = GetHeight(x, y - 1), tr = GetHeight(x + 1, y - 1);
  const float l = GetHeight(x - 1, y), r = GetHeight(x + 1, y);
  const float bl = GetHeight(x - 1, y + 1), b = GetHeight(x, y + 1), br = GetHeight(x + 1, y + 1);
  const float A = (tl * c + l + bl * c) / d, B = (tr * c + r + br * c) / d;
  const float C = (tl * c + t + tr * c) / d, D = (bl * c + b + br * c) / d;
  // nx is the left column minus the right column and nz the top row minus the bottom row.
  const float nx = A - B, nz = C - D;
  float ny = std::sqrt(1 - std::clamp(nx * nx + nz * nz, 0.0f, 1.0f));
  // k rescales the vertical part for altitude and tile size: scale->y = 255 with meterspertile =
  // 100 gives k = 1, leaving ny unchanged.
  const float k = 100 * scale->y / meterspertile / 255;
  if (k != 0) ny = ny / k;
  return Vec3f{nx, ny, nz}.Normalized();
}

int TTerrain::GetNormal(int x, int y, TVec3* out) {
  // Out-of-range points return 0 without touching out; a Null out is an error only for points
  // inside the grid.
  if (x < 0 || y < 0 || x >= resolution || y >= resolution) return 0;
  if (!out) ScriptInputError("GetNormal: the vector is Null");
  out->Set(SampleNormal(x, y));
  return 0;
}

Vec3f TTerrain::NormalAt(float x, float z) {
  // World to grid: with size = 1024 and meterspertile = 1, x = 0 gives gx = 512.
  const float gx = (x + size / 2) / meterspertile, gz = (z + size / 2) / meterspertile;
  const float R = float(resolution);
  // Points off the grid get the straight-up normal.
  if (resolution < 1 || !(gx >= 0 && gz >= 0 && gx <= R && gz <= R)) return Vec3f{0, 1, 0};
  const int last = resolution - 1;
  // Corners are clamped to the last sample, so gx = R uses the last column twice.
  const int x0 = std::min(int(std::floor(gx)), last), z0 = std::min(int(std::floor(gz)), last);
  const int x1 = std::min(int(std::ceil(gx)), last), z1 = std::min(int(std::ceil(gz)), last);
  const float fx = gx - float(x0), fz = gz - float(z0);
  const Vec3f n00 = SampleNormal(x0, z0), n10 = SampleNormal(x1, z0);
  const Vec3f n01 = SampleNormal(x0, z1), n11 = SampleNormal(x1, z1);
  // The four sample normals are blended bilinearly and renormalised.
  const Vec3f a = n00 * (1 - fx) + n10 * fx, b = n01 * (1 - fx) + n11 * fx;
  return (a * (1 - fz) + b * fz).Normalized();
}

Ref<TVec3> TTerrain::CalcNormal(float x, float z) { return New<TVec3>(NormalAt(x, z)); }

// ---- Whole-terrain operations: x = 0..R, y = 0..R, the extra row and column read
// clamped and written nowhere. Without samples (no height field yet) there is nothing
// to visit: the resolution is then only what a script wrote. ----

int TTerrain::Scalet(float factor) {
  // Each write goes through SetHeight, so clamping to 0..1 and bound growth apply, but nothing is
  // uploaded to the GPU.
  if (!Samples()) return 0;
  for (int x = 0; x <= resolution; ++x)
    for (int y = 0; y <= resolution; ++y) SetHeight(x, y, GetHeight(x, y) * factor, 0);
  return 0;
}

int TTerrain::Translatet(float offset) {
  if (!Samples()) return 0;
  for (int x = 0; x <= resolution; ++x)
    for (int y = 0; y <= resolution; ++y) SetHeight(x, y, GetHeight(x, y) + offset, 0);
  return 0;
}

// Strength 0 keeps the heights; strength 1 replaces them with Rnd(0, amplitude).
int TTerrain::AddNoise(float strength, float amplitude) {
  if (!Samples()) return 0;
  for (int x = 0; x <= resolution; ++x)
    for (int y = 0; y <= resolution; ++y)
      SetHeight(x, y, GetHeight(x, y) * (1 - strength) + strength * float(Rnd(0, amplitude)), 0);
  return 0;
}

// Each sample becomes the average of its in-grid four-neighbours. The pass works in place, so
// later samples already read smoothed values; seam vertices are written but not uploaded.
int TTerrain::Smooth(int passes, void (*progress)(float)) {
  if (!Samples()) return 0;
  const double total = double(resolution) * resolution * passes;
  double done = 0;
  int last = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (int x = 0; x <= resolution; ++x) {
      for (int y = 0; y <= resolution; ++y) {
        float sum = 0;
        int count = 0;
        if (x > 0) sum += GetHeight(x - 1, y), ++count;
        if (x < resolution) sum += GetHeight(x + 1, y), ++count;
        if (y > 0) sum += GetHeight(x, y - 1), ++count;
        if (y < resolution) sum += GetHeight(x, y + 1), ++count;
        if (count > 0) SetHeight(x, y, sum / float(count), VertexIsSeam(x, y) ? 0 : 1);
        done += 1;
        if (progress && total > 0) {
          const int p = int(done / total * 100);
          // Progress is reported only when the whole percentage rises.
          if (p > last) {
            last = p;
            progress(float(p) / 100);
          }
        }
      }
    }
  }
  return 0;
}

// The image is resampled nearest-pixel: with R = 3 and W = 5, x = 1 maps to 1/2 * 4 = 2, so pixel
// column 2.
int TTerrain::SetHeightmap(TPixmap* pixmap, void (*)(float)) {
  if (!pixmap) ScriptInputError("SetHeightmap: the pixmap is Null");
  const int W = pixmap->width, H = pixmap->height;
  if (W < 1 || H < 1 || resolution < 2 || !Samples()) return 0;
  const float span = float(resolution - 1);
  auto nearest = [](float v, int last) { return int(std::floor(std::clamp(v, 0.0f, float(last)) + 0.5f)); };
  for (int x = 0; x < resolution; ++x) {
    for (int y = 0; y < resolution; ++y) {
      const int px = nearest(float(x) / span * float(W - 1), W - 1);
      const int py = nearest(float(y) / span * float(H - 1), H - 1);
      // Rows are flipped so y = 0 reads the image's bottom row; the red channel sits in bits 16 to
      // 23 of the pixel.
      const int red = (pixmap->ReadPixel(px, H - 1 - py) >> 16) & 255;
      SetHeight(x, y, float(red) / 255, 0);
    }
  }
  // After all the writes the whole map is uploaded once and the normals and sector bounds are
  // rebuilt.
  UpdateHeightmap(-1, -1, 1, 1);
  UpdateNormals(-1, -1, 1, 1);
  UpdateSectorAABBs();
  return 0;
}

int TTerrain::SetHeightData(const unsigned short* source) {
  if (!Samples() || !source) return 0;
  // The source must hold resolution * resolution samples.
  std::copy(source, source + size_t(resolution) * resolution, Samples());
  UpdateHeightmap(-1, -1, 1, 1);
  UpdateNormals(-1, -1, 1, 1);
  UpdateSectorAABBs();
  return 0;
}

}  // namespace gh
