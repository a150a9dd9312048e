#pragma once
// TTerrain: a square height field of resolution x resolution samples, centred on the
// world origin, that the engine renders, collides with and paints with five texture
// layers.
//
// Grid: sample (x, y) is stored at index y*R + x, x along world X and y along world Z,
// at world X = x*m - size/2, Z = y*m - size/2 (m = meterspertile, size = m*R). A sample
// holds e in 0..65535; its world height is e/65535 * scale.y. The entity's scale means
// (meterspertile, altitude, z spacing); position and rotation never move a terrain.
// Beyond sample R - 1 up to the far edge at R*m the last samples are read again.
// The physics height field has no such strip: it spans (R - 1)*m, so a body on the strip
// one tile wide along the far X and Z edges, where the ground is drawn and GetElevation
// answers, finds nothing under it and falls (kept: moving the samples would change the
// layout that files, shaders and the physics share).
//
// The heights live once, in the sample array of the terrain's physics height field
// (reached through newtonHeightFieldCollisionTag): every CPU read and edit goes there,
// so the physics sees edits at its next step. The GPU holds copies that follow only
// when asked: UpdateHeightmap (the heightmap, unit 15) and UpdateNormals (the normal
// map, unit 14). Tile visibility lives likewise in the height field's attribute bytes
// (255 visible, 0 hidden).
//
// Texture orientations (the terrain shaders and every map agree on these):
// - heightmap and visibility texture: texel (column x, row y) is sample (x, y);
// - normal map: drawn in 2D buffer rows, so sample (x, y) is texel (x, R - 1 - y), and
//   UpdateNormals(x, y, w, h) refreshes samples x..x+w-1, y..y+h-1;
// - alpha map: texel (column c, row r) weighs sample (r, c): painting sample (x, y)
//   colours the ground at (x, y), and row r, column c of a whole-map file (row 0 first)
//   weighs sample (r, c). Red weighs layer 1, green 2, blue 3, alpha 4. A new map is 0.
//
// States: constructed (no sectors, GPU maps or physics), initialised (Initialize, which
// CreateTerrain runs), freed. Without a GL context (before the window opens) Initialize
// makes no GPU maps and the GPU operations do nothing; the CPU side works alike.
//
// Vegetation builds on the terrain: its quad tree hangs on `quadtree` (Null until the
// vegetation layers make one), reads the ground through GetElevation and CalcNormal,
// and is freed with the terrain.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "math/box.h"
#include "math/tvec.h"
#include "math/vector.h"
#include "physics/body.h"
#include "physics/height_field_tag.h"
#include "platform/list.h"
#include "platform/map.h"
#include "platform/object.h"
#include "scene/elevation_source.h"

namespace gh {

class CullCamera;
class TBuffer;
class TMaterial;
class TPixmap;
class TQuadTree;
class TSector;
class TShader;
class TTerrainBatch;
class TTerrainLayer;
class TTexture;

// The level-of-detail bias of every sector (TerrainDetail).
extern int TerrainDetailBias;

// What a camera gives DetermineVisibleSectors: its bounding box, the point levels of
// detail are measured from, the frustum test and the world's render tick.
struct SectorView {
  AABBf box;
  Vec3f viewpoint;
  CullCamera* camera = nullptr;  // culls sector boxes; null culls nothing
  int renderticks = 0;
};

class TTerrain : public TBody, public ElevationSource {
  GH_OBJECT(TTerrain, TBody)

public:
  static constexpr int MaxLayers = 5;
  static constexpr int kSectorResolution = 64;
  static constexpr int kDetailLevels = 5;
  static constexpr int kHiddenTilesPerSector = kSectorResolution * kSectorResolution;

  // Joins the front of the current world's terrains list; scale (1, 500, 1), no
  // shadows, a new material, five layers and a batch.
  TTerrain();
  ~TTerrain() override;

  // ---- Fields, in declaration order --------------------------------------------------
  Ref<TTexture> basetexture;
  float LODDistance = 150;  // one patch level per LODDistance * meterspertile metres
  Ref<TLink> link;          // in world.terrains
  int resolution = 0;
  float size = 0;
  std::vector<Ref<TSector>> sector;  // sectors x sectors, [i * sectors + j] = column i, row j
  int sectors = 0;
  int detaillevels = 0;
  int sectorresolution = 0;
  float sectorsize = 0;
  Ref<TTexture> normaltexture;
  int geometryscale = 1;
  Ref<TMaterial> material;  // layer textures and the terrain shader
  float meterspertile = 1;
  Ref<TMap> SectorDrawQueue;
  std::vector<Ref<TMap>> passes;
  std::vector<Ref<TList>> shadowpasses;
  Ref<TTexture> alphatexture;
  Ref<TNewtonHeightFieldCollisionTag> newtonHeightFieldCollisionTag;
  Ref<TTexture> heightmap;
  Ref<TBuffer> normalbuffer;
  Ref<TShader> filter_normals;
  Ref<TBuffer> heightbuffer;
  int heightmapformat = 0x881E;  // GL_LUMINANCE16F_ARB until Initialize chooses
  Ref<TBuffer> alphabuffer;
  Ref<TBuffer> tilebuffer;
  Ref<TTexture> tilemap;
  Ref<TQuadTree> quadtree;
  Ref<TBuffer> colormapbuffer;
  Ref<TTexture> visibilitytexture;
  std::vector<Ref<TTerrainLayer>> layer;
  int counthiddentiles = 0;
  Ref<TTerrainBatch> terrainbatch;

  // ---- Entity overrides --------------------------------------------------------------
  int FreeOne() override;
  int GetClass() override;
  // Rescales: x = meterspertile, y = altitude, z = the visibility and drawing spacing.
  // A scale equal to the current one does nothing; a non-positive x or z, a negative y
  // or a number that is not finite is refused (no change). Every height is kept, whether
  // it was uploaded or not, and the GPU copies are made anew from the samples.
  int SetScale(const float* v) override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  // A terrain's matrix is its own: centred at the origin, whatever its parent.
  int UpdateMatrix(int recursive) override;
  bool MatrixFollowsParent() const override { return false; }
  bool CopyTakesKids() const override { return false; }
  int SetNewtonBodyMatrix() override;
  int UpdateAABB() override;
  int Culled(CullCamera* camera) override;
  int SetParent(TEntity* parent, int keepglobal) override;
  Ref<TEntity> Copy(int recursive) override;
  // Casts the segment at the ground, passing hidden tiles; the caller's vectors are not
  // moved. 1 with position and normal written on a hit.
  int RayCast(TVec3* start, TVec3* end, TVec3* position, TVec3* normal, float radius, int closest) override;
  int Reset() override;
  // Moves to the other world's terrains list with its body.
  int SetWorld(TWorld* world) override;

  // ---- Heights and normals (terrain_heights.cpp) ------------------------------------------
  // Normalised height of the clamped sample.
  float GetHeight(int x, int y);
  // Stores a normalised height (clamped to 0..1; NaN stores 0); grows the bounds of the
  // sectors holding the sample; uploads the sample when update is not 0.
  int SetHeight(int x, int y, float height, int update);
  // World height at world (x, z), bilinear over the cell; 0 outside or for non-finite
  // points. Inline: particles, vegetation and scripts ask it for many points at a time.
  float GetElevation(float x, float z) final;
  // The sample's normal from its eight neighbours into out; 0 and out unchanged
  // outside the grid.
  int GetNormal(int x, int y, TVec3* out);
  Vec3f SampleNormal(int x, int y);
  // Interpolated unit normal at world (x, z); (0, 1, 0) outside or non-finite.
  Ref<TVec3> CalcNormal(float x, float z);
  Vec3f NormalAt(float x, float z);
  int Scalet(float factor);
  int Translatet(float offset);
  // Mixes one draw of the shared random generator into every sample.
  int AddNoise(float strength, float amplitude);
  // Neighbour averaging in place; progress(p) is told the share done.
  int Smooth(int passes, void (*progress)(float) = nullptr);
  // Resamples an image (red channel, bottom row = y 0) into the heights.
  int SetHeightmap(TPixmap* pixmap, void (*progress)(float) = nullptr);
  // Replaces all R * R samples, then uploads, normals and sector bounds.
  int SetHeightData(const unsigned short* source);

  // ---- Files (terrain_files.cpp) ------------------------------------------------------
  // "raw" and "r16": R * R little-endian 16-bit samples; other extensions as images.
  int LoadHeightmap(const std::string& path);
  // Writes R * R little-endian 16-bit samples; only a "raw" extension.
  int SaveHeightmap(const std::string& path, int unused = 0);
  static int LoadRaw(const std::string& url, void* destination, int64_t count);
  static int SaveRaw(const std::string& url, const void* source, int64_t count);

  // ---- GPU heights and normals (terrain_gpu.cpp) ------------------------------------------
  // A rectangle of samples, or all with x = y = -1.
  int UpdateHeightmap(int x, int y, int w, int h);
  // With x = -1 reads the whole heightmap texture back into the samples.
  int GetHeightmap(int x, int y, int w, int h);
  // Recomputes the normal map over a rectangle of samples, or all with x = -1.
  int UpdateNormals(int x, int y, int w, int h);
  // Renders the flat colour map into a size x size buffer (unit 10).
  int GenerateColorMap(int size);

  // ---- Alpha map (terrain_alpha.cpp) --------------------------------------------------
  // One layer weight (alpha clamped to 0..1) of sample (x, y), or of all with x = -1.
  int SetAlpha(int x, int y, float alpha, int layer);
  int SetAlphaData(const unsigned char* source);
  Ref<TPixmap> GetAlphamap();
  int SaveAlphaMap(const std::string& path);

  // ---- The script's methods of the samples (terrain_commands.cpp) -----------------------
  // As the operations above, but a freed terrain raises, as the commands that do the
  // same work raise (SetTerrainHeight ...); the engine's own calls stay quiet.
  int ScriptSetHeight(int x, int y, float height, int update);
  float ScriptGetHeight(int x, int y);
  float ScriptGetElevation(float x, float z);
  int ScriptUpdateNormals(int x, int y, int w, int h);
  int ScriptSetAlpha(int x, int y, float alpha, int layer);
  int GetLayerAlphaData(int layer, unsigned char* destination);
  int SetLayerAlphaData(int layer, const unsigned char* source);
  int ShiftAlphaChannelsLeft(int layer);
  // An image of R x R texels becomes the alpha map (copied into the terrain's own map).
  // 1 when taken, 0 when it cannot be loaded, -1 when its size differs.
  int LoadAlphaMap(const std::string& path, int nearestWhileAttaching);

  // ---- Sectors (terrain_sectors.cpp) --------------------------------------------------
  // The sectors holding the sample, written to out (at most capacity of them); the
  // count (0 to 4).
  int GetSectorAtPoints(int x, int y, TSector** out, int capacity);
  int GetSectorAtPoints(int x, int y, std::vector<TSector*> out);
  int VertexIsSeam(int x, int y);
  int UpdateSectorAABBs();
  TSector* SectorAt(int i, int j) const;
  // The patch level (0 to 4) of a sector whose centre lies at that distance.
  int DetailLevel(float distance) const;
  // The camera's visible sectors appended to the batch's queues by level.
  TTerrainBatch* DetermineVisibleSectors(CullCamera* camera);
  TTerrainBatch* QueueVisibleSectors(const SectorView& view);

  // ---- Tile visibility (terrain_tiles.cpp) ----------------------------------------------
  int SetTileVisibility(int x, int y, int visible, int update);
  int GetTileVisibility(int x, int y);
  int GetVisibilityAtPoint(float x, float z);
  int UpdateVisibilityTexture(int x, int y, int w, int h);
  // The tile index nearest to an offset in grid units from the centre (x / scale.x or
  // z / scale.z), halves up; values that are not finite or lie far outside land past an
  // edge (GetTileVisibility clamps them).
  int NearestTile(float gridOffset) const;

  // ---- Physics and set-up (terrain_physics.cpp, terrain.cpp) -------------------------------
  int InitPhysics();
  int Initialize();

  // The live sample and attribute arrays (null without a height field).
  unsigned short* Samples() const {
    const TNewtonHeightFieldCollisionTag* tag = newtonHeightFieldCollisionTag.get();
    return tag ? tag->m_elevation : nullptr;
  }
  unsigned char* Attributes() const {
    const TNewtonHeightFieldCollisionTag* tag = newtonHeightFieldCollisionTag.get();
    return tag ? tag->m_attributes : nullptr;
  }
  bool Initialized() const { return initialized_; }
  // Resolutions a terrain can have: at least 2, at most 2^26 samples, and (once the
  // window is open) no more than the GL texture limit per side.
  static bool ResolutionAllowed(int resolution);
  float Altitude() const { return scale->y; }

private:
  void RequireInitialized(const char* operation) const;
  void GrowSectorBounds(int x, int y, float worldHeight);
  void MakeSectors();
  // A sector's side in world units: size over the whole sectors per side (resolution div
  // 64, so a part-sector left over is not counted); 0 for a terrain under 64 samples a
  // side, which has no sectors.
  float SectorSize() const { return sectors > 0 ? size / float(sectors) : 0; }
  void MakeGpuMaps();
  void ClearNormalMap();
  void ClearAlphaMap();
  // What GetElevation needs of the height field, in one place beside the fields: the
  // live samples, their grid and the bits of a float just above R (0 without samples, so
  // that every point is outside). Follows the height field's record (FollowHeightField).
  struct HeightGrid {
    const unsigned short* samples = nullptr;
    int resolution = 0;
    float lastSample = 0;  // R - 1
    std::uint32_t insideBelow = 0;
  };
  void FollowHeightField();
  // Frees the body and the height-field collision, and forgets the record that points
  // into the collision's sample and attribute arrays, which go with it.
  void DropHeightField();
  // The height field the samples live in. Kept apart from the body's shape, which a
  // script can replace (CreateNewtonBody, a body's CopyTo onto the terrain) with one
  // that other bodies share: the samples must outlive that, and the other shape must
  // not be freed with the terrain's.
  Ref<TShape> heightField_;
  HeightGrid heightGrid_;
  bool initialized_ = false;
};

inline float TTerrain::GetElevation(float x, float z) {
  // Every value is read before the one branch, so that a loop of calls keeps them in
  // registers instead of reading them again at every call.
  const HeightGrid grid = heightGrid_;
  const float half = size / 2, m = meterspertile, metres = scale.get()->y * (1.0f / 65535.0f);
  const float gx = (x + half) / m, gz = (z + half) / m;
  // Inside is 0 <= g <= R on both axes; NaN and negative values fail too, as their bits
  // compare above every bound (gx is never -0: half > 0 and m > 0 with samples).
  const std::uint32_t outer = std::max(std::bit_cast<std::uint32_t>(gx), std::bit_cast<std::uint32_t>(gz));
  if (outer >= grid.insideBelow) return 0;
  // Non-negative, so truncation is floor. The far samples weigh the fractions; on a
  // sample (fraction 0) the next one weighs nothing, so it need not be the ceiling. On
  // the far edge (g = R) the cell is the last one with fraction 1 instead of 0: both
  // of its sides are the last samples, so the value is the same to the bit.
  const int R = grid.resolution, last = R - 1;
  const int x0 = int(std::min(gx, grid.lastSample)), z0 = int(std::min(gz, grid.lastSample));
  const float fx = gx - float(x0), fz = gz - float(z0);
  const int x1 = std::min(x0 + 1, last), z1 = std::min(z0 + 1, last);
  const unsigned short* s = grid.samples;
  const size_t r0 = size_t(z0) * size_t(R), r1 = size_t(z1) * size_t(R);
  const float h00 = s[r0 + size_t(x0)], h10 = s[r0 + size_t(x1)], h01 = s[r1 + size_t(x0)], h11 = s[r1 + size_t(x1)];
  // Bilinear in sample units, scaled to metres once.
  return ((h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz) * metres;
}

}  // namespace gh
