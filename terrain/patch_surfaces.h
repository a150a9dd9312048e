#pragma once
// The five patch meshes every terrain draws its sectors with, one per level of detail:
// each covers the square 0..64 x 0..64 (y = 0) in sample units, with identical borders
// so that neighbouring sectors of any two levels meet without cracks. Built once per
// process from the embedded files "incbin::patch<N>.vertexarray" and ".indicearray"
// (N = 1 to 5) and uploaded into GPU buffers once a GL context exists.
#include <array>

#include "platform/object.h"

namespace gh {

class TSurface;

inline constexpr int kPatchLevels = 5;

// The five surfaces (level 0 = patch 1, the finest). Null entries when an embedded file
// cannot be read.
const std::array<Ref<TSurface>, kPatchLevels>& TerrainPatchSurfaces();
// Uploads the surfaces' arrays once GL is there (nothing to do afterwards).
void UploadTerrainPatchSurfaces();

}  // namespace gh
