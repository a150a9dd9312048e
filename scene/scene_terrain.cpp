/*
 * Builds a scene file's terrain block. It makes the terrain through the terrain boundary, then
 * parents and scales its entity. It loads the heightmap, base texture and five texture layers,
 * sizes the world to resolution times metres per tile, and loads the alpha map, the optional tile
 * visibility and the vegetation layers. Side files are named from the scene path with its
 * extension stripped. A failure gives a warning (a vegetation model failure gives a notification)
 * and loading goes on with the next part.
 */
#include "scene/scene_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/log.h"
#include "math/number_text.h"
#include "math/scalar.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/message_box.h"
#include "platform/object.h"
#include "platform/stream_factory.h"
#include "scene/entity.h"
#include "scene/scene_file.h"
#include "scene/scene_text.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

constexpr int kTerrainLayers = 5;
// Only vegetationmodel0 to vegetationmodel31 are looked at; layer numbers are given only to models
// that load.
constexpr int kVegetationKeys = 32;
// Bytes per vegetation instance: 16 floats of a matrix.
constexpr int kVegetationRecord = 64;
// Instances added between two GCCollect calls.
constexpr int kInstancesPerCollection = 1000;

float FloatOf(const std::string& text) { return ToFloat(ParseNumber(text)); }
int IntOf(const std::string& text) { return TruncToInt(ParseNumber(text)); }

// Four comma-separated numbers, when the text has at least four parts.
bool FourNumbers(const std::string& text, float out[4]) {
  const std::vector<std::string_view> parts = SplitText(text, ',');
  if (parts.size() < 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = ToFloat(ParseNumber(parts[size_t(i)]));
  return true;
}

// Opens a side file and reads up to limit bytes of it; false when it cannot be opened
// or read. A file longer than limit gives limit + 1 bytes, so that its size shows.
bool ReadSideFile(const std::string& path, int64_t limit, std::string& bytes) {
  try {
    Ref<TStream> stream = ReadStream(path);
    if (!stream) return false;
    bytes.clear();
    char chunk[65536];
    // Reads until more than limit bytes are held or the stream ends. Example: with limit 4 and a
    // 10-byte file, want is min(65536, 5) = 5; after five bytes, 5 > 4 ends the loop, so the
    // caller sees 5 bytes and knows the file is too long.
    while (int64_t(bytes.size()) <= limit) {
      const int64_t want = std::min<int64_t>(int64_t(sizeof chunk), limit + 1 - int64_t(bytes.size()));
      const int64_t n = stream->Read(chunk, want);
      if (n <= 0) break;
      bytes.append(chunk, size_t(n));
    }
    stream->Close();
    return true;
  } catch (const EngineError&) {
    return false;
  }
}

void LoadLayers(SceneTerrain& terrain, const SceneBlock& block) {
  for (int i = 0; i < kTerrainLayers; ++i) {
    const std::string n = std::to_string(i);
    const std::string& texture = block.Value("texture" + n);
    if (!texture.empty()) {
      // Slot 0 is the diffuse texture; its directory is dropped and the name is prefixed with
      // abstract::.
      if (!terrain.SetLayerTexture(i, 0, "abstract::" + StripDir(texture)))
        SceneWarning("Failed to load texture ", texture);
      const std::string& bumpmap = block.Value("bumpmap" + n);
      if (!bumpmap.empty() && !terrain.SetLayerTexture(i, 1, "abstract::" + StripDir(bumpmap)))
        SceneWarning("Failed to load texture ", bumpmap);
      // Set for every layer that names a texture, even when that texture failed to load.
      terrain.SetLayer(i, FloatOf(block.Value("textureblend" + n)), IntOf(block.Value("triplanarmapping" + n)),
                       FloatOf(block.Value("texturescale" + n)), FloatOf(block.Value("texturerotation" + n)));
      float v[4];
      // Colour and constraints are applied only when their keys hold at least four comma-separated
      // parts.
      if (FourNumbers(block.Value("layercolor" + n), v)) terrain.SetLayerColor(i, Vec4f{v[0], v[1], v[2], v[3]});
      if (FourNumbers(block.Value("constraints" + n), v)) terrain.SetLayerConstraints(i, v[0], v[1], v[2], v[3]);
    }
    // Runs for all five slots, including slots without a texture.
    GCCollect();
  }
}

void LoadVisibility(SceneTerrain& terrain, const std::string& path, int resolution) {
  // A resolution of zero or less expects an empty file; resolution 4 expects exactly 16 bytes.
  const int64_t tiles = resolution > 0 ? int64_t(resolution) * int64_t(resolution) : 0;
  std::string bytes;
  if (!ReadSideFile(path, tiles, bytes)) {
    SceneWarning("Failed to load file ", path);
    return;
  }
  // Catches both a short file and a long one, which ReadSideFile returns as tiles + 1 bytes.
  if (int64_t(bytes.size()) != tiles) {
    AppLog("Visibility file is wrong size.", kLogWarning);
    return;
  }
  for (int64_t n = 0; n < tiles; ++n)
    terrain.SetTileVisibility(int(n / resolution), int(n % resolution), static_cast<unsigned char>(bytes[size_t(n)]));
  terrain.UpdateVisibilityTexture();
}

// The instances of one vegetation layer; a missing file adds none. A partial last
// record or one that is not finite is dropped, with one warning for the file.
void LoadVegetationInstances(SceneTerrain& terrain, const std::string& path, int layer) {
  Ref<TStream> stream;
  try {
    // An unopenable file is treated as a missing one: no instances and no warning.
    stream = ReadStream(path);
  } catch (const EngineError&) {
  }
  if (!stream) return;
  bool damaged = false;
  int added = 0;
  try {
    unsigned char record[kVegetationRecord];
    for (;;) {
      int64_t got = 0;
      // A read may return fewer bytes than asked for, so one record is gathered across several
      // reads.
      while (got < kVegetationRecord) {
        const int64_t n = stream->Read(record + got, kVegetationRecord - got);
        if (n <= 0) break;
        got += n;
      }
      // A clean end of file between two records.
      if (got == 0) break;
      if (got < kVegetationRecord) {
        damaged = true;
        break;
      }
      Mat4f m;
      std::memcpy(m.data(), record, sizeof record);
      bool finite = true;
      for (int i = 0; i < 16; ++i) finite = finite && std::isfinite(m.data()[i]);
      if (!finite) {
        damaged = true;
        // Drops only this record; the records after it are still read.
        continue;
      }
      terrain.AddVegetationInstance(layer, m);
      // Collects after the 1000th, 2000th and later instances.
      if (++added % kInstancesPerCollection == 0) GCCollect();
    }
  } catch (const EngineError&) {
    // A read error ends the file; instances added before it stay.
    damaged = true;
  }
  stream->Close();
  if (damaged) SceneWarning("Damaged vegetation file ", path);
}

void LoadVegetation(SceneTerrain& terrain, const SceneBlock& block, const std::string& base) {
  int layer = 0;
  for (int k = 0; k < kVegetationKeys; ++k) {
    const std::string n = std::to_string(k);
    const std::string& model = block.Value("vegetationmodel" + n);
    if (model.empty()) continue;
    // Unlike layer textures, the model path keeps its directory. A failed model takes no layer
    // number: if keys 0 and 2 load and key 1 fails, they become layers 0 and 1.
    if (!terrain.SetVegetationModel("abstract::" + model, layer)) {
      Notify("Failed to set vegetation model \"" + model + "\".", 1);
      continue;
    }
    terrain.SetVegetationLayer(layer, IntOf(block.Value("vegetationcastshadows" + n)),
                               FloatOf(block.Value("vegetationviewrange" + n)),
                               FloatOf(block.Value("vegetationloddistance" + n)),
                               IntOf(block.Value("vegetationbillboards" + n)));
    // Instances go in with bulk add switched on; the quadtree is clipped once per layer
    // afterwards.
    terrain.SetVegetationBulkAdd(1);
    // The file is named by key number, not layer number: key 3 reads base_vegetation3.dat.
    LoadVegetationInstances(terrain, (base + "_vegetation").append(n).append(".dat"), layer);
    terrain.SetVegetationBulkAdd(0);
    terrain.ClipVegetation();
    terrain.SetVegetationCollisionType(layer, IntOf(block.Value("vegetationcollisiontype" + n)));
    ++layer;
  }
}

}  // namespace

void LoadSceneTerrain(const SceneBlock& block, TEntity* parent, const std::string& scenepath) {
  // Without the key, one metre per tile. It scales x and z only when altitude is present, but it
  // always sizes the world.
  const float metersPerTile = block.Has("meterspertile") ? FloatOf(block.Value("meterspertile")) : 1.0f;
  const int resolution = IntOf(block.Value("resolution"));
  std::unique_ptr<SceneTerrain> terrain = TerrainBoundary::Get().CreateSceneTerrain(resolution);
  // When the terrain boundary gives no terrain, the block makes nothing.
  if (!terrain) return;
  // The entity is held by reference, while the SceneTerrain wrapper lives only until this call
  // returns.
  Ref<TEntity> entity(terrain->Entity());
  if (parent) entity->SetParent(parent, 0);
  entity->SetCollisionType(1, 0);
  if (block.Has("altitude")) {
    const float scale[3] = {metersPerTile, FloatOf(block.Value("altitude")), metersPerTile};
    entity->SetScale(scale);
  }
  const std::string base = StripExt(scenepath);
  if (!terrain->LoadHeightmap(base + "_height.raw")) SceneWarning("Failed to load heightmap ", base + "_height.raw");
  const std::string& basetexture = block.Value("basetexture");
  if (!basetexture.empty()) terrain->SetBaseTexture("abstract::" + basetexture);
  LoadLayers(*terrain, block);
  if (entity->world) {
    // Computed in double: 2 metres per tile and resolution 1024 give an edge of 2048 on each axis.
    const float edge = ToFloat(double(metersPerTile) * double(resolution));
    entity->world->SetSize(Vec3f{edge, edge, edge});
  }
  const int alpha = terrain->LoadAlphaMap(base + "_alpha.dds", resolution);
  // A negative and a zero result each get their own warning; a positive result gets none.
  if (alpha < 0) SceneWarning("Wrong size alphamap ", base + "_alpha.dds");
  if (alpha == 0) SceneWarning("Failed to load alphamap ", base + "_alpha.dds");
  // The visibility file is read only when hiddentiles parses above zero.
  if (IntOf(block.Value("hiddentiles")) > 0) LoadVisibility(*terrain, base + ".vis", resolution);
  LoadVegetation(*terrain, block, base);
}

}  // namespace gh
