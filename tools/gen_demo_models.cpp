// Generates the demo's models:
//   gen_demo_models <output folder>
// "ramp.gmf", a wedge 4 wide and 1.5 high along x, with a coarser "ramplod1.gmf";
// "arm.gmf", a post with a two-bone arm whose keys swing it up and down; "pine.gmf", a
// trunk under a cone, with a four-sided "pinelod1.gmf"; and the side files of the demo
// scene's terrain, whose tiles are all hidden so that it only carries the pines around
// the scene: "demo_height.raw", "demo_alpha.dds", "demo.vis" and "demo_vegetation0.dat". The same bytes on
// every build.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/dds_writer.h"
#include "tools/file_output.h"
#include "tools/gmf_writer.h"
#include "tools/scene_file_writer.h"

using namespace gh::tools;

namespace {

// The wedge's slope and sides, from x = -2 (low) to x = 2 (high), z from -1 to 1.
GMFChunk Ramp(bool coarse) {
  const std::vector<float> p = {-2, 0, -1, 2, 1.5f, -1, 2, 0, -1, -2, 0, 1, 2, 1.5f, 1, 2, 0, 1};
  std::vector<uint32_t> indices = {0, 4, 1, 0, 3, 4, 2, 1, 4, 2, 4, 5, 0, 1, 2, 3, 5, 4};
  if (coarse) indices.resize(6);  // the slope only
  GMFChunk surface = GMFSurfaceChunk();
  surface.Add(GMFPositionsChunk(p));
  surface.Add(GMFIndexArrayChunk(indices, kGMFByte));
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFPropertiesChunk({{"name", "ramp"}}));
  mesh.Add(std::move(surface));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

// Raised by y and turned by roll degrees in the xy plane.
GMFMatrix Pose(float y, float roll) {
  const float a = roll * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
  GMFMatrix m = GMFTranslation(0, y, 0);
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  return m;
}

// A post of 1 with an upper and a lower arm of 1.5 each; 21 keys swing them.
GMFChunk Arm() {
  std::vector<GMFMatrix> shoulder, elbow;
  for (int k = 0; k <= 20; ++k) {
    const float swing = std::sin(float(k) / 20 * 6.2831853f);
    shoulder.push_back(Pose(1, -60 + 40 * swing));
    elbow.push_back(Pose(1.5f, 50 * swing));
  }
  GMFChunk lower = GMFBoneChunk(Pose(1.5f, 0), 1);
  lower.Add(GMFPropertiesChunk({{"name", "elbow"}}));
  lower.Add(GMFAnimationKeysChunk(elbow));
  GMFChunk upper = GMFBoneChunk(Pose(1, -60), 0);
  upper.Add(GMFPropertiesChunk({{"name", "shoulder"}}));
  upper.Add(GMFAnimationKeysChunk(shoulder));
  upper.Add(std::move(lower));
  GMFChunk post = GMFSurfaceChunk();
  post.Add(GMFPositionsChunk({-0.1f, 0, 0, 0.1f, 0, 0, 0, 1, 0}));
  post.Add(GMFIndexArrayChunk({0, 1, 2}, kGMFByte));
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFPropertiesChunk({{"name", "arm"}}));
  mesh.Add(std::move(post));
  mesh.Add(std::move(upper));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

// Triangles with flat normals and a colour each, every one turned clockwise to the
// outside of its part (the engine's front faces), which lies away from the part's
// inside point.
class Triangles {
public:
  using P = std::array<float, 3>;
  void Add(P a, P b, P c, const P& inside, const std::array<uint32_t, 4>& rgba) {
    auto sub = [](const P& x, const P& y) { return P{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
    auto cross = [](const P& x, const P& y) {
      return P{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    P n = cross(sub(b, a), sub(c, a));
    const P out = sub(a, inside);
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) {
      std::swap(b, c);
      n = P{-n[0], -n[1], -n[2]};
    }
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (const P& v : {a, b, c}) {
      indices_.push_back(uint32_t(positions_.size() / 3));
      positions_.insert(positions_.end(), v.begin(), v.end());
      for (float c : n) normals_.push_back(c / length);
      colors_.insert(colors_.end(), rgba.begin(), rgba.end());
    }
  }
  GMFChunk File(const char* name) const { return GMFColouredMeshFile(name, positions_, normals_, colors_, indices_); }

private:
  std::vector<float> positions_, normals_;
  std::vector<uint32_t> colors_, indices_;
};

// A brown trunk 0.3 wide and 1.2 high under a green cone of radius 1.3 from 0.9 to 4.6,
// its sides in alternating shades; the coarse level has four sides.
GMFChunk Pine(bool coarse) {
  Triangles t;
  const std::array<uint32_t, 4> bark = {102, 64, 30, 255}, base = {30, 90, 40, 255};
  const float w = 0.15f, h = 1.2f;
  const Triangles::P trunk{0, h / 2, 0};
  for (int axis = 0; axis < 3; axis += 2)
    for (float side : {-w, w}) {
      auto at = [&](float a, float y) { return axis == 0 ? Triangles::P{side, y, a} : Triangles::P{a, y, side}; };
      t.Add(at(-w, 0), at(w, 0), at(w, h), trunk, bark);
      t.Add(at(-w, 0), at(w, h), at(-w, h), trunk, bark);
    }
  const int sides = coarse ? 4 : 10;
  const float r = 1.3f, y0 = 0.9f, y1 = 4.6f;
  const Triangles::P crown{0, y0 + 0.5f, 0};
  for (int i = 0; i < sides; ++i) {
    const float a0 = 6.2831853f * float(i) / float(sides), a1 = 6.2831853f * float(i + 1) / float(sides);
    const Triangles::P p0{r * std::cos(a0), y0, r * std::sin(a0)}, p1{r * std::cos(a1), y0, r * std::sin(a1)};
    const uint32_t g = i % 2 ? 150 : 120;
    t.Add(p0, p1, {0, y1, 0}, crown, {40, g, 50, 255});
    t.Add(p0, p1, {0, y0, 0}, crown, base);
  }
  return t.File(coarse ? "pine lod1" : "pine");
}

// The pines: a ring from 16 to 24 m around the scene, behind it and to the sides (not
// between the camera and the scene), each turned and scaled a little.
std::string Pines() {
  std::string records;
  for (int i = 0; i < 28; ++i) {
    const float angle = -0.35f + 3.8f * float(i) / 27.0f;  // radians from +x, counter-clockwise
    const float radius = 16 + float((i * 7) % 9);
    const float yaw = float((i * 53) % 360) * 3.14159265f / 180, scale = 0.8f + 0.05f * float((i * 5) % 8);
    const float c = std::cos(yaw) * scale, s = std::sin(yaw) * scale;
    records += VegetationRecord({c, 0, s, 0, 0, scale, 0, 0, -s, 0, c, 0, radius * std::cos(angle), 0,
                                 radius * std::sin(angle), 1});
  }
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  try {
    WriteBinaryFile(folder + "/ramp.gmf", Ramp(false).Write());
    WriteBinaryFile(folder + "/ramplod1.gmf", Ramp(true).Write());
    WriteBinaryFile(folder + "/arm.gmf", Arm().Write());
    WriteBinaryFile(folder + "/pine.gmf", Pine(false).Write());
    WriteBinaryFile(folder + "/pinelod1.gmf", Pine(true).Write());
    WriteBinaryFile(folder + "/demo_height.raw", std::string(64 * 64 * 2, '\0'));
    WriteBinaryFile(folder + "/demo.vis", std::string(64 * 64, '\0'));
    WriteBinaryFile(folder + "/demo_alpha.dds", MakeUncompressedDDS(64, 64, 32, std::string(64 * 64 * 4, '\0')));
    WriteBinaryFile(folder + "/demo_vegetation0.dat", Pines());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_demo_models: %s\n", e.what());
    return 1;
  }
  return 0;
}
