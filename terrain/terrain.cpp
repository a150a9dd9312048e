// TTerrain: construction, the entity overrides, Free and Initialize.
#include "terrain/terrain.h"

#include <cmath>

#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "assets/texture_formats.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "scene/group.h"
#include "scene/world.h"
#include "terrain/patch_surfaces.h"
#include "terrain/quadtree.h"
#include "terrain/sector.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_layer.h"

namespace gh {

// Added to every sector's level in DetailLevel.
int TerrainDetailBias = 0;

namespace {

// Caps the total sample count: 8192 x 8192 is allowed, 8193 x 8193 is not.
constexpr int64_t kMaxTerrainSamples = int64_t(1) << 26;

}  // namespace

TTerrainLayer::TTerrainLayer() : color(New<TVec4>(Vec4f{1, 1, 1, 1})) {}

TTerrain::TTerrain() {
  // The normal-map shader may be missing or fail to compile.
  ConstructOrFree([this] {
    SetClassKey("Terrain");
    // The terrain joins the front of its world's terrains list.
    link = world->terrains->AddFirst(this);
    // The body joined its group's bodies list; a terrain belongs in the terrains list.
    if (TGroup* g = group.get()) {
      RemoveFromGroup();
      if (!Hidden()) grouplink = TTerrain::AddToGroup(g);
    }
    // One world unit per sample interval across, and an altitude of 500 for the highest sample.
    scale->Set(Vec3f{1, 500, 1});
    castshadows = 0;
    material = CreateMaterial();
    // Without a GL context there is nothing to compile it for (and no normal map).
    if (GraphicsOpen()) filter_normals = LoadShader("abstract::generic.vert", "abstract::sobel.frag", "", 120);
    newtonHeightFieldCollisionTag = New<TNewtonHeightFieldCollisionTag>();
    FollowHeightField();
    // One layer object per MaxLayers slot.
    for (int n = 0; n < MaxLayers; ++n) layer.push_back(New<TTerrainLayer>());
    terrainbatch = New<TTerrainBatch>();
    terrainbatch->terrain = this;
    TerrainPatchSurfaces();
    // Centres the grid on the origin from the start.
    UpdateMatrix(0);
  });
}

TTerrain::~TTerrain() = default;

int TTerrain::GetClass() { return kClassTerrain; }

Ref<TLink> TTerrain::AddToGroup(TGroup* g) { return g->terrains->AddFirst(this); }

int TTerrain::UpdateMatrix(int) {
  networkmatrixreset = 1;
  Mat4f m = Mat4f::Identity();
  // With size 1024, for example, the grid's corner sits at -512 on both x and z, so the terrain is
  // centred.
  m.tx = -size / 2;
  m.tz = -size / 2;
  mat->Set(m);
  return 0;
}

int TTerrain::SetNewtonBodyMatrix() {
  // The body is left alone while the world is updating, or when there is no body.
  if (worldupdating == 1 || !newtonBody) return 0;
  Mat4f m = Matrix();
  NewtonBodySetMatrix(LibraryBody(), m.data());
  return 0;
}

int TTerrain::UpdateAABB() {
  AABBf b;
  // Spans the full altitude range rather than the samples' actual heights.
  const float hx = float(resolution) * scale->x / 2, hz = float(resolution) * scale->z / 2;
  b.x0 = -hx, b.x1 = hx;
  b.y0 = 0, b.y1 = scale->y;
  b.z0 = -hz, b.z1 = hz;
  b.Update();
  aabb->Set(b);
  recursiveaabb->Set(b);
  return 0;
}

// The terrain is never culled as a whole; its sectors are culled one by one.
int TTerrain::Culled(CullCamera*) { return 0; }

int TTerrain::SetParent(TEntity* newparent, int) {
  RequireWorld("SetParent");
  if (newparent) {
    if (newparent->IsFreed()) ScriptInputError("SetParent: the new parent has been freed");
    for (TEntity* a = newparent; a; a = a->parent.get())
      if (a == this) ScriptInputError("SetParent: an entity cannot become a child of itself or of its descendants");
  }
  // Holds a reference while the parent links are swapped, so leaving the old parent's list cannot
  // release the terrain.
  Ref<TEntity> keep(this);
  HideAnswersStale();
  if (parentLink) {
    parentLink->Remove();
    parentLink = nullptr;
  }
  parent = newparent;
  if (newparent) parentLink = newparent->KidList().AddLast(this);
  return 0;
}

Ref<TEntity> TTerrain::Copy(int) {
  if (IsFreed()) ScriptInputError("Copy: the terrain has been freed");
  // Returns this same terrain rather than a new one.
  return Ref<TEntity>(this);
}

int TTerrain::Reset() { return 0; }

int TTerrain::SetWorld(TWorld* newWorld) {
  TWorld* old = world.get();
  TBody::SetWorld(newWorld);
  // Re-links only when the world actually changed and the terrain was already listed.
  if (world.get() != old && world && link) {
    link->Remove();
    link = world->terrains->AddFirst(this);
  }
  return 0;
}

int TTerrain::SetScale(const float* v) {
  const Vec3f s{v[0], v[1], v[2]};
  // Setting the same scale again is a no-op.
  if (s == scale->Value()) return 0;
  // A spacing of zero divides every grid lookup by zero.
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) || !(s.x > 0) || !(s.z > 0) || s.y < 0)
    return 0;
  RequireWorld("SetScale");
  const Vec3f old = scale->Value();
  scale->Set(s);
  // The x spacing sets the metres per tile, and the terrain size follows from it.
  meterspertile = s.x;
  size = meterspertile * float(resolution);
  currentterrainsize = size;
  currentterrainscale[0] = s.x, currentterrainscale[1] = s.y, currentterrainscale[2] = s.z;
  // Before Initialize there are no height field or sectors, so only the matrix follows the new
  // size.
  if (!initialized_) {
    UpdateMatrix(0);
    return 0;
  }
  sectorsize = SectorSize();
  // The height field is rebuilt with the new spacing and altitude. The samples are the
  // heights: those a script set without uploading them survive, and the GPU copy (which
  // may lag behind them, and may hold them at half precision) follows them.
  std::vector<unsigned short> kept;
  if (Samples()) kept.assign(Samples(), Samples() + size_t(resolution) * resolution);
  InitPhysics();
  if (!kept.empty() && Samples()) std::copy(kept.begin(), kept.end(), Samples());
  UpdateHeightmap(-1, -1, 1, 1);
  UpdateNormals(-1, -1, 1, 1);
  // Sector boxes are rescaled by the ratios instead of being recomputed. If the old altitude was
  // 0, their heights collapse to 0.
  const float fx = s.x / old.x, fy = old.y != 0 ? s.y / old.y : 0;
  for (const Ref<TSector>& sec : sector) {
    AABBf& b = sec->aabb;
    b.x0 *= fx, b.x1 *= fx, b.z0 *= fx, b.z1 *= fx;
    b.y0 *= fy, b.y1 *= fy;
    b.Update();
  }
  UpdateAABB();
  return 0;
}

void TTerrain::RequireInitialized(const char* operation) const {
  if (!initialized_) ScriptInputError(std::string(operation) + ": the terrain is not initialised");
}

int TTerrain::FreeOne() {
  // Keeps the terrain referenced until the base FreeOne has run, since unlinking could drop the
  // last reference.
  Ref<TTerrain> keep(this);
  DropHeightField();
  filter_normals = nullptr;
  if (link) {
    link->Remove();
    link = nullptr;
  }
  // Each texture is freed and then cleared, so a second FreeOne finds nothing to free.
  for (Ref<TTexture>* t : {&visibilitytexture, &alphatexture, &normaltexture, &heightmap}) {
    if (*t) (*t)->Free();
    *t = nullptr;
  }
  for (const Ref<TSector>& s : sector) s->Destroy();
  sector.clear();
  sectors = 0;
  if (terrainbatch) terrainbatch->Free();
  terrainbatch = nullptr;
  for (Ref<TBuffer>* b : {&colormapbuffer, &normalbuffer, &alphabuffer, &heightbuffer}) {
    if (*b) (*b)->Free();
    *b = nullptr;
  }
  if (quadtree) quadtree->Free();
  quadtree = nullptr;
  counthiddentiles = 0;
  initialized_ = false;
  return TBody::FreeOne();
}

bool TTerrain::ResolutionAllowed(int r) {
  // Requires at least 2 samples per side and no more than 2^26 in total. With a GL context, the
  // side must also fit the largest texture.
  if (r < 2 || int64_t(r) * r > kMaxTerrainSamples) return false;
  return !GraphicsOpen() || r <= GLMaxTextureSize();
}

// ---- Initialize -----------------------------------------------------------------------------

int TTerrain::Initialize() {
  RequireWorld("Initialize");
  if (!ResolutionAllowed(resolution))
    ScriptInputError("Initialize: the resolution " + std::to_string(resolution) + " is out of range");
  // A second Initialize plants anew.
  if (quadtree) quadtree->Free();
  // Any earlier tree was freed above, so the new one replaces it.
  quadtree = TQuadTree::Create(this, 2.0f * float(resolution), 128);
  size = meterspertile * float(resolution);
  currentterrainscale[0] = scale->x, currentterrainscale[1] = scale->y, currentterrainscale[2] = scale->z;
  currentterrainsize = size;
  // A second Initialize starts over: no tile stays hidden.
  DropHeightField();
  counthiddentiles = 0;
  visibilitytexture = nullptr;
  InitPhysics();
  // Each sector covers 64 sample intervals, so a resolution of 1024 gives 16 x 16 sectors. A
  // remainder is dropped.
  sectors = resolution / kSectorResolution;
  passes.clear();
  shadowpasses.clear();
  // Builds one pass map and one shadow list per detail level.
  for (int n = 0; n < kDetailLevels; ++n) {
    passes.push_back(New<TMap>());
    shadowpasses.push_back(New<TList>());
  }
  detaillevels = kDetailLevels;
  sectorresolution = kSectorResolution;
  sectorsize = SectorSize();
  MakeSectors();
  initialized_ = true;
  MakeGpuMaps();
  UpdateAABB();
  return 0;
}

void TTerrain::MakeSectors() {
  for (const Ref<TSector>& s : sector) s->Destroy();
  sector.clear();
  sector.reserve(size_t(sectors) * sectors);
  const float gridSize = float(resolution);  // the size in grid units
  const float gridSectorSize = sectors > 0 ? gridSize / float(sectors) : 0;
  for (int i = 0; i < sectors; ++i) {
    for (int j = 0; j < sectors; ++j) {
      Ref<TSector> s = New<TSector>();
      s->terrain = this;
      s->px = i, s->py = j;
      // With R 256 and 4 sectors, for example, i = 3 gives an offset of 64 and a centre of 96 in
      // grid units. Heights stay 0 until UpdateAABB reads the samples.
      s->offset = Vec3f{(float(i) / float(sectors) - 0.5f) * gridSize, 0,
                        (float(j) / float(sectors) - 0.5f) * gridSize};
      s->center = s->offset + Vec3f{gridSectorSize / 2, 0, gridSectorSize / 2};
      AABBf& b = s->aabb;
      b.x0 = s->center.x * scale->x - sectorsize / 2, b.x1 = s->center.x * scale->x + sectorsize / 2;
      b.z0 = s->center.z * scale->x - sectorsize / 2, b.z1 = s->center.z * scale->x + sectorsize / 2;
      b.y0 = b.y1 = 0;
      b.Update();
      sector.push_back(s);
    }
  }
}

void TTerrain::MakeGpuMaps() {
  // Old references are dropped first, so without a GL context no stale map survives.
  heightmap = nullptr;
  normalbuffer = alphabuffer = heightbuffer = nullptr;
  normaltexture = alphatexture = nullptr;
  colormapbuffer = nullptr;
  if (!GraphicsOpen()) return;
  const int R = resolution;
  // An R x R colour-only buffer whose texture is a map on its texture unit.
  auto makeMap = [R](Ref<TBuffer>& buffer, Ref<TTexture>& map, int unit) {
    buffer = TBuffer::Create(R, R, 2);
    if (!buffer) ScriptInputError("Failed to create buffer.");
    map = buffer->colorbuffer[0];
    map->SetFilter(2);
    map->Bind(unit);
    map->Clamp(1, 1, 1);
  };
  // The normal map goes on texture unit 14, the alpha map on 13, and the height map on 15.
  makeMap(normalbuffer, normaltexture, 14);
  makeMap(alphabuffer, alphatexture, 13);
  ClearAlphaMap();
  heightmapformat = HeightFieldInternalFormat(GPUVendor(), ShaderModel4Supported != 0);
  heightmap = CreateTexture(R, R, 7);
  if (heightmap) {
    heightmap->SetFilter(3);
    heightbuffer = TBuffer::Create(64, 64, 2);
    if (!heightbuffer) ScriptInputError("Failed to create buffer.");
    // A failure to attach is only printed: Initialize still completes.
    if (SetColorBuffer(heightbuffer.get(), heightmap.get(), 0, 0) == 0)
      Print("Failed to attach heightmap to buffer - " + lastbuffererror);
    heightmap->Clamp(1, 1, 1);
    heightmap->Bind(15);
  }
  UpdateHeightmap(-1, -1, 1, 1);
  ClearNormalMap();
}

}  // namespace gh
