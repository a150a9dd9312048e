/*
 * Loads the terrain patch meshes, one surface per level 1 to kPatchLevels, from embedded
 * "incbin::patch<level>" vertex and index files. The surfaces are kept for the whole run and
 * uploaded to GL once a graphics context is open. Surfaces() loads them on its first call, and
 * TerrainPatchSurfaces() tries the upload on every call. A level whose files fail to read stays
 * null and is skipped by the upload.
 */
#include "terrain/patch_surfaces.h"

#include <string>

#include "assets/surface.h"
#include "assets/vertex_array.h"
#include "platform/bank.h"
#include "platform/stream.h"
#include "platform/stream_factory.h"
#include "platform/window.h"

namespace gh {

namespace {

bool ReadWhole(const std::string& url, TBank& into) {
  Ref<TStream> s = ReadStream(url);
  if (!s) return false;
  const int64_t n = s->Size();
  // The bank is sized to the stream's whole length, then filled by one read.
  into.Resize(n);
  s->ReadBytes(into.Buf(), n);
  s->Close();
  return true;
}

Ref<TSurface> LoadPatch(int level) {
  const std::string name = "incbin::patch" + std::to_string(level);
  Ref<TSurface> surface = New<TSurface>();
  surface->vertexarray = CreateVertexArray(kGLVertexArray, kGLFloat, 3, 0, 0);
  surface->indicearray = CreateElementArray(kGLTriangles, kGLUnsignedShort);
  if (!ReadWhole(name + ".vertexarray", *surface->vertexarray->data) ||
      !ReadWhole(name + ".indicearray", *surface->indicearray->data))
    return nullptr;
  surface->UpdateAABB();
  return surface;
}

bool& Uploaded() {
  static bool uploaded = false;
  return uploaded;
}

// Kept for the whole run (never destroyed: their GL buffers outlive no context).
std::array<Ref<TSurface>, kPatchLevels>& Surfaces() {
  static auto* surfaces = [] {
    auto* s = new std::array<Ref<TSurface>, kPatchLevels>;
    for (int level = 1; level <= kPatchLevels; ++level) (*s)[size_t(level - 1)] = LoadPatch(level);
    return s;
  }();
  return *surfaces;
}

}  // namespace

const std::array<Ref<TSurface>, kPatchLevels>& TerrainPatchSurfaces() {
  UploadTerrainPatchSurfaces();
  return Surfaces();
}

void UploadTerrainPatchSurfaces() {
  if (Uploaded() || !GraphicsOpen()) return;
  // The flag is set before the loop so the upload runs only once; without graphics nothing is set,
  // and a later call tries again.
  Uploaded() = true;
  for (const Ref<TSurface>& s : Surfaces()) {
    if (!s) continue;
    s->vertexarray->Lock();
    s->indicearray->Lock();
  }
}

}  // namespace gh
