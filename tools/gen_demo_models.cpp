// Generates the demo's models:
//   gen_demo_models <output folder>
// "ramp.gmf", a wedge 4 wide and 1.5 high along x, with a coarser "ramplod1.gmf"; and
// "arm.gmf", a post with a two-bone arm whose keys swing it up and down. The same bytes
// on every build.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/file_output.h"
#include "tools/gmf_writer.h"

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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_demo_models: %s\n", e.what());
    return 1;
  }
  return 0;
}
