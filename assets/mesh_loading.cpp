/*
 * Turns a caller's path into a mesh. The path is resolved, and .fbx and .dae sources are replaced
 * by a .gmf beside them. A cached reference answers repeat loads. A first load picks the loader by
 * extension, runs it with the hidden loading world current, records the result as the reference's
 * master and hands back a copy. Raw loads skip the cache and the world switch and return the
 * loader's mesh itself. EnterLoadingWorld and LeaveLoadingWorld bracket the loader call, also when
 * it throws.
 */
#include "assets/mesh_loading.h"

#include "assets/cached_loading.h"
#include "assets/loader_registry.h"
#include "assets/mesh.h"
#include "assets/mesh_reference.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/world_creation.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "scene/entity.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

Ref<TWorld> loadingworld;

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The converter programs the format expects next to the application. Linux has none;
// a converter would be started with an argument vector, never through a shell.
int ConvertWithout(const std::string& program, const std::string& path, const std::string& target) {
  // The source must be strictly older: a source time of 100 and a .gmf time of 200 keep the .gmf
  // and report 1, while equal times fall through to conversion.
  if (FileTime(path) < FileTime(target)) {
    AppLog("Converted GMF file is newer than source file.  No conversion will be performed.");
    return 1;
  }
  AppLog("Converting mesh " + Quoted(path) + "...");
  // The old ".gmf" stays: nothing is deleted before a converter is known to run.
  AppLog(program + " not found.", kLogWarning);
  return 0;
}

}  // namespace

int ConvertFBXToGMF(const std::string& path) { return ConvertWithout("fbx2gmf.exe", path, StripExt(path) + ".gmf"); }

int ConvertDAEToGMF(const std::string& path) { return ConvertWithout("dae2fbx.exe", path, StripExt(path) + ".gmf"); }

Ref<TWorld> EnterLoadingWorld() {
  Ref<TWorld> previous = currentworld;
  if (!loadingworld) {
    loadingworld = CreateWorld();
  } else {
    SetWorld(loadingworld.get());
  }
  // When creation gave no loading world, the previous world is made current again, so the failed
  // call leaves the current world as it was.
  if (!loadingworld) SetWorld(previous.get());
  return previous;
}

void LeaveLoadingWorld(const Ref<TWorld>& previous) { SetWorld(previous.get()); }

Ref<TMesh> LoadMesh(const std::string& path, TEntity* parent, int flags) {
  RequireLiveParent(parent, "LoadMesh");
  const bool quiet = (flags & kLoadQuiet) != 0, raw = (flags & kMeshLoadRaw) != 0;
  std::string resolved = AbstractPath(path);
  if (resolved.empty()) {
    if (!quiet) AppLog("Failed to load mesh " + Quoted(path) + ": Path not found.", kLogWarning);
    return nullptr;
  }
  if (ToLower(ExtractExt(resolved)) == "fbx") {
    if (ConvertFBXToGMF(resolved) == 0) return nullptr;
    // The path switches to the .gmf only after a successful conversion, so "Props/Crate.FBX"
    // becomes "Props/Crate.gmf" and the following .dae test no longer matches.
    resolved = StripExt(resolved) + ".gmf";
  }
  if (ToLower(ExtractExt(resolved)) == "dae") {
    if (ConvertDAEToGMF(resolved) == 0) return nullptr;
    resolved = StripExt(resolved) + ".gmf";
  }
  if (!raw) {
    if (TMeshReference* cached = TMeshReference::Find(resolved)) return cached->Instance(parent);
  }
  Ref<TMeshLoader> loader = MeshLoaders().Find(ExtractExt(resolved));
  if (!loader) {
    AppLog("Failed to load mesh " + Quoted(resolved) + ": No loader available for extension.", kLogWarning);
    return nullptr;
  }
  Ref<TWorld> previous = currentworld;
  if (!raw) {
    previous = EnterLoadingWorld();
    if (!loadingworld) return nullptr;
  }
  AppLog("Loading mesh " + Quoted(resolved) + "...");
  Ref<TMesh> mesh;
  try {
    mesh = loader->Load(resolved);
  } catch (...) {
    // The caller's world is restored before rethrowing, so a throwing loader does not leave the
    // loading world current.
    if (!raw) LeaveLoadingWorld(previous);
    throw;
  }
  if (!raw) LeaveLoadingWorld(previous);
  if (!mesh) {
    AppLog("Failed to load mesh " + Quoted(resolved) + ": Mesh loader failed.", kLogWarning);
    return nullptr;
  }
  if (raw) return mesh;
  return CreateMeshReference(mesh.get(), resolved)->Instance(parent);
}

}  // namespace gh
