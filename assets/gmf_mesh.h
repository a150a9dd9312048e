#pragma once
// Building a GMF file's chunk tree (assets/gmf_file.h) into entities in the current
// world: NODE and MESH chunks become meshes, BONE chunks bones, each placed by the
// matrix it carries; SURFACE chunks become surfaces of the mesh they are in, filled by
// their vertex arrays, index array, material and collision; PROPERTIES become keys,
// ANIMATIONKEYS one sequence, AABB the local box. Unknown chunks make nothing, yet their
// children are built.
//
// Damaged data never reaches the engine: a vertex block that is not exactly the vertex
// count times the kind's bytes per vertex drops that array with a warning; a surface
// whose indices or arrays do not fit its vertices is dropped with a warning; a chunk
// whose content passes its own end, or a matrix, box or key that is not finite, makes
// the load give Null with a warning, and everything built so far is freed. A file with
// more than 256 bones, or with a bone index above 2047, is refused.
#include <set>
#include <string>
#include <vector>

#include "platform/object.h"

namespace gh {

class TEntity;
class TGMFNode;
class TMaterial;
class TMesh;
class SurfaceTreeBuilds;

// Set by LoadAnimation around its load: surfaces and everything in them are skipped.
extern int gmfAnimationOnly;

// The state of one load, passed down the build.
struct GMFLoad {
  std::string path;      // the file, for messages
  std::string folder;    // its folder, where material files are looked for first
  int boneCount = 0;     // BONE chunks built
  int maxBoneIndex = 0;  // highest bone index (0 to kMaxBoneSlots - 1)
  int maxKeyCount = 0;   // largest key count of an ANIMATIONKEYS chunk
  bool animationOnly = false;
  // false: surfaces get their bounds only, no collision and no GPU buffers (benchmarks
  // time those apart with UpdateCollision and Lock). true: the surfaces of the loaded
  // tree get theirs at the end of the load (UpdateLoadedSurfaces).
  bool finishSurfaces = true;
  SurfaceTreeBuilds* trees = nullptr;  // while finishSurfaces: the surfaces' collision builds
  std::vector<Ref<TEntity>> made;      // every entity built, freed again when the load fails
  // Surfaces finished (checked, bounded, built) and those that chunks changed afterwards:
  // a surface at the root is the current object of the root's later chunks.
  std::set<const Object*> finished, changed;
};

// The whole load: read, build, finish. Null on failure.
Ref<TMesh> LoadGMFMesh(const std::string& path);
Ref<TMesh> LoadGMFMesh(const std::string& path, GMFLoad& load);
// Builds one chunk and its subtree; current is the entity or surface it belongs to (Null
// for the root). Returns what the chunk made or, for chunks that make nothing, current.
Ref<Object> BuildGMFNode(TGMFNode* node, Object* current, GMFLoad& load);
// Writes the bone count and key count into an entity subtree.
void ApplyGMFBoneCount(TEntity* entity, const GMFLoad& load);
// The material file of a surface's material name: "<bare name>.mat" in the model's folder,
// then as an abstract path; Null with a warning when neither loads.
Ref<TMaterial> LoadGMFMaterial(const std::string& name, const std::string& folder);
// The second piece of name split at "::" when there are at least two, else name.
std::string StripTagPrefix(const std::string& name);

}  // namespace gh
