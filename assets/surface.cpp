// TSurface: construction, the attribute table, bounds, painting, Clear and Update, and
// the soundness check that draws and collision builds rely on.
#include "assets/surface.h"

#include <GL/glew.h>

#include <unordered_set>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/worker_threads.h"

namespace gh {

// The table is a function-local static, so it is built once, at the first call. Bytes per vertex
// is the coordinate count times the component size: three floats give 12 and four unsigned bytes
// give 4. Binormals and tangents ride on texture units 3 and 2, and bone weights use the colour
// client array.
const std::array<SurfaceAttribute, 9>& SurfaceAttributes() {
  static const std::array<SurfaceAttribute, 9> table = {{
      {kRecordPositions, GL_VERTEX_ARRAY, GL_FLOAT, 3, 0, 12},
      {kRecordNormals, GL_NORMAL_ARRAY, GL_FLOAT, 3, 0, 12},
      {kRecordTexCoords0, GL_TEXTURE_COORD_ARRAY, GL_FLOAT, 2, 0, 8},
      {kRecordTexCoords1, GL_TEXTURE_COORD_ARRAY, GL_FLOAT, 2, 1, 8},
      {kRecordColors, GL_COLOR_ARRAY, GL_UNSIGNED_BYTE, 4, 0, 4},
      {kRecordBinormals, GL_TEXTURE_COORD_ARRAY, GL_FLOAT, 3, 3, 12},
      {kRecordTangents, GL_TEXTURE_COORD_ARRAY, GL_FLOAT, 3, 2, 12},
      {kRecordBoneIndices, kBoneIndexTarget, GL_UNSIGNED_BYTE, 4, 0, 4},
      {kRecordBoneWeights, GL_COLOR_ARRAY, GL_UNSIGNED_BYTE, 4, 0, 4},
  }};
  return table;
}

// The box and batch are created here, so neither is Null on a new surface.
TSurface::TSurface() : aabb(New<TAABB>()), batch(New<TBatch>()) { EnsureShapeWorld(); }

TSurface::~TSurface() {
  try {
    ReleaseCollision();
  } catch (const EngineError&) {
    // The library was unloaded (tests only): its collisions went with it.
  }
}

// The pointer is cleared even when no shape world exists, so a second call does nothing.
void TSurface::ReleaseCollision() {
  if (newtonCollision) {
    if (shapeworld) NewtonReleaseCollision(shapeworld, newtonCollision);
    newtonCollision = nullptr;
  }
}

// The surface's own tree is released first so it is not lost. The shape's pointer is then nulled
// so only one owner ever releases the adopted tree.
void TSurface::AdoptCollision(TShape* shape) {
  if (!shape || !shape->newtonCollision) return;
  ReleaseCollision();
  newtonCollision = shape->newtonCollision;
  shape->newtonCollision = nullptr;
  updateCollisionNeeded = 0;
}

// This returns the slot itself, so callers can assign into it, as MakeArray does. Any flag not
// listed, kRecordCollision included, falls to the bone weight slot.
Ref<TVertexArray>& TSurface::ArrayFor(int flag) {
  switch (flag) {
    case kRecordPositions: return vertexarray;
    case kRecordNormals: return normalarray;
    case kRecordTexCoords0: return texcoordarray[0];
    case kRecordTexCoords1: return texcoordarray[1];
    case kRecordColors: return colorarray;
    case kRecordBinormals: return binormalarray;
    case kRecordTangents: return tangentarray;
    case kRecordBoneIndices: return boneindicearray;
    default: return boneweightarray;
  }
}

// The array replaces whatever the slot held. For example, 10 vertices of normals give 10 × 12 =
// 120 bytes. A new array can change whether the arrays match the vertex count, so soundness is
// checked again. A flag missing from the table gives Null and changes nothing.
TVertexArray* TSurface::MakeArray(int flag, int vertices) {
  for (const SurfaceAttribute& a : SurfaceAttributes()) {
    if (a.flag != flag) continue;
    Ref<TVertexArray> array = CreateVertexArray(a.target, a.type, a.coordinates, a.textureunit, 0);
    array->data->Resize(int64_t(vertices) * a.bytes);
    if (flag == kRecordColors) array->Fill();  // earlier vertices read as opaque white
    ArrayFor(flag) = array;
    soundness_ = Soundness::kUnknown;
    return array.get();
  }
  return nullptr;
}

int TSurface::CountVertices() { return Vertices(); }

int TSurface::IndiceSize() { return indicearray ? indicearray->IndexSize() : 0; }

// Only the first non-Null material sets the name. Painting Null clears the material but keeps the
// name.
int TSurface::Paint(TMaterial* m) {
  material = m;
  if (m && preferredMaterialName.empty()) preferredMaterialName = m->GetName();
  return 0;
}

// With no position array, n is 0 and the box is reset. Three-coordinate positions are read
// directly as a packed float cloud. Two- and four-coordinate ones go through Position, which gives
// z = 0 for two coordinates and ignores the fourth.
int TSurface::UpdateAABB() {
  const int n = CountVertices();
  if (n == 0) {
    aabb->Reset();
    return 0;
  }
  if (vertexarray->coordinates == 3) {
    aabb->Set(AABBf::FromCloud(n, reinterpret_cast<const float*>(vertexarray->data->Buf())));
  } else {
    AABBf box;
    box.SetCorners(Position(0));
    for (int i = 1; i < n; ++i) box.Extend(Position(i));
    box.Update();
    aabb->Set(box);
  }
  return 0;
}

// Unlock runs before the arrays are dropped, so it still sees them. GeometryChanged marks the
// collision stale and the soundness unknown.
int TSurface::Clear() {
  Unlock();
  vertexarray = nullptr;
  indicearray = nullptr;
  normalarray = nullptr;
  texcoordarray[0] = texcoordarray[1] = nullptr;
  colorarray = nullptr;
  tangentarray = nullptr;
  binormalarray = nullptr;
  boneindicearray = nullptr;
  boneweightarray = nullptr;
  aabb = New<TAABB>();
  ReleaseCollision();
  GeometryChanged();
  return 0;
}

// Lock comes last so the upload includes any tangents just built.
int TSurface::Update(int tangents) {
  UpdateAABB();
  UpdateCollision();
  if (tangents != 0) UpdateTangentsAndBinormals();
  Lock();
  return 0;
}

namespace {

// A tree at least this large is built on a worker thread: below it, handing it over
// costs about what building it does.
constexpr int kTreeWorthAThread = 4096;

}  // namespace

SurfaceTreeBuilds::~SurfaceTreeBuilds() { Abandon(); }

// Join failures are swallowed so the trees are still released.
void SurfaceTreeBuilds::Abandon() {
  try {
    builds_.Join();  // no tree is released while a worker still builds it
  } catch (...) {
    // A build that failed leaves its tree to be released with the others.
  }
  ReleaseStarted();
}

void SurfaceTreeBuilds::ReleaseStarted() {
  for (const Started& s : started_)
    if (shapeworld) NewtonReleaseCollision(shapeworld, s.tree);
  started_.clear();
}

// When this returns false, the caller builds the tree on its own thread. Before the call returns
// true, started_ holds a reference to the surface, so the raw pointer the worker captures stays
// valid until Join.
bool SurfaceTreeBuilds::Start(TSurface* surface) {
  if (surface->CountTriangles() < kTreeWorthAThread || WorkerThreadCount() < 2) return false;
  surface->updateCollisionNeeded = 0;
  TNewtonCollision* tree = surface->StartCollisionTree();
  if (!tree) return false;
  started_.push_back({surface, tree});
  builds_.Run([surface, tree] { surface->FillCollisionTree(tree); });
  return true;
}

// Lock runs on every surface while the workers build, so uploads overlap the builds. Example: A
// and B started during a load, then Finish({B, C}). C is started or built here, B gets its tree,
// and A's tree is released. Clearing started_ leaves nothing for the destructor to release.
void SurfaceTreeBuilds::Finish(const std::vector<TSurface*>& surfaces) {
  std::unordered_set<const TSurface*> started, asked(surfaces.begin(), surfaces.end());
  for (const Started& t : started_) started.insert(t.surface.get());
  for (TSurface* s : surfaces)
    if (!started.count(s) && !Start(s)) s->UpdateCollision();
  for (TSurface* s : surfaces) s->Lock();
  try {
    builds_.Join();
  } catch (...) {
    ReleaseStarted();
    throw;
  }
  for (const Started& t : started_) {
    // Only the surfaces asked for get their trees; the others' go.
    if (asked.count(t.surface.get())) {
      t.surface->FinishCollisionTree(t.tree);
    } else if (shapeworld) {
      NewtonReleaseCollision(shapeworld, t.tree);
    }
  }
  started_.clear();
}

// This uses a fresh SurfaceTreeBuilds, so nothing is started yet and each surface is started or
// built in Finish.
void UpdateLoadedSurfaces(const std::vector<TSurface*>& surfaces) {
  SurfaceTreeBuilds builds;
  builds.Finish(surfaces);
}

// The verdict is cached until GeometryChanged or MakeArray resets it. The position array is
// skipped because n comes from it. Example: with 3 vertices, an index of 3 makes the surface
// unsound. Each other array must hold at least n × ElementSize bytes. The warning is re-armed only
// after the surface is found sound again.
bool TSurface::Sound() {
  if (soundness_ == Soundness::kUnknown) {
    const int64_t n = CountVertices();
    bool sound = true;
    if (indicearray) {
      // Indices of no known size, or one past the vertices.
      if ((indicearray->data->Size() > 0 && indicearray->IndexSize() == 0) || indicearray->Largest() >= n)
        sound = false;
    }
    for (const SurfaceAttribute& a : SurfaceAttributes()) {
      TVertexArray* array = ArrayFor(a.flag).get();
      if (!array || a.flag == kRecordPositions) continue;
      // Bone indices are always read as four bytes per vertex, whatever the array says.
      const int64_t size = a.flag == kRecordBoneIndices ? 4 : array->ElementSize();
      if (array->data->Size() < n * size) sound = false;
    }
    soundness_ = sound ? Soundness::kSound : Soundness::kUnsound;
    if (sound) unsoundWarned_ = false;
  }
  if (soundness_ == Soundness::kSound) return true;
  if (!unsoundWarned_) {
    unsoundWarned_ = true;
    AppLog("Surface skipped: an index or an array reaches past its " + std::to_string(CountVertices()) +
               " vertices, so it is neither drawn nor given a collision.",
           kLogWarning);
  }
  return false;
}

}  // namespace gh
