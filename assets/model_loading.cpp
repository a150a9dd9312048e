// LoadModel: the levels of detail of a model file and its side files, read once per
// resolved path into a TModelRef, and a new model made from the reference.
#include "assets/cached_loading.h"
#include "assets/mesh.h"
#include "assets/mesh_loading.h"
#include "assets/model.h"
#include "assets/model_reference.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/shape.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "scene/entity.h"
#include "scene/world.h"

namespace gh {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The file of level i: the base file, then "<name>lod<i>.<extension>".
std::string LevelFile(const std::string& resolved, int i) {
  if (i == 0) return resolved;
  return StripExt(resolved) + "lod" + std::to_string(i) + "." + ExtractExt(resolved);
}

// The side files read when a reference is made: the collision cache, the keys and the
// class script.
void ReadSideFiles(TModelRef* r, const std::string& resolved) {
  r->prefix = ToLower(StripExt(StripDir(resolved))) + "_";
  r->shape = LoadShape(StripExt(resolved) + ".phy");
  const std::string keyFile = ExtractDir(resolved) + "/" + StripExt(StripDir(resolved)) + ".ini";
  if (Ref<TStream> ini = ReadStream(keyFile)) {
    try {
      if (!ReadModelKeys(ini.get(), r->keys))
        AppLog("Model key file " + Quoted(keyFile) + " is larger than " + std::to_string(kMaxModelKeyFile) +
                   " bytes.",
               kLogWarning);
    } catch (const StreamReadError&) {
      // The keys read so far stay.
    }
    ini->Close();
  }
  if (Ref<TStream> lua = ReadStream(StripExt(resolved) + ".lua")) {
    std::string source;
    try {
      char chunk[4096];
      for (int64_t n; (n = lua->Read(chunk, sizeof chunk)) > 0;) source.append(chunk, size_t(n));
    } catch (const StreamReadError&) {
    }
    lua->Close();
    r->scriptsource = source;
    r->ResetLua();
  }
}

}  // namespace

Ref<TModel> LoadModel(const std::string& path, TEntity* parent, TMat4* matrix) {
  RequireLiveParent(parent, "LoadModel");
  Ref<TWorld> caller = currentworld;
  const std::string resolved = AbstractPath(path);
  if (resolved.empty()) {
    AppLog("Failed to load model " + Quoted(path) + ": Path not found.", kLogWarning);
    return nullptr;
  }
  Ref<TModelRef> reference = FindModelReference(resolved);
  if (reference && reference->instancecount > 0) return reference->Instance(parent, matrix);
  AppLog("Loading model " + Quoted(resolved) + "...");
  // A reference that outlived its models loads its levels again, in place of the old ones;
  // its side files are not read again.
  if (reference) {
    for (Ref<TEntity>& level : reference->LODEntity) {
      if (level && !level->IsFreed()) level->Free();
      level = nullptr;
    }
    reference->LOD_count = 0;
  }
  for (int i = 0; i < TModelRef::kLevelSlots; ++i) {
    Ref<TMesh> mesh;
    {
      Ref<TWorld> previous = EnterLoadingWorld();
      if (!loadingworld) break;
      try {
        mesh = LoadMesh(LevelFile(resolved, i), nullptr, i == 0 ? 0 : kLoadQuiet);
      } catch (...) {
        LeaveLoadingWorld(previous);
        throw;
      }
      LeaveLoadingWorld(previous);
    }
    if (!mesh) break;
    if (!reference) {
      reference = New<TModelRef>();
      ModelReferenceMap()[resolved] = reference;
      reference->path = resolved;
      ReadSideFiles(reference.get(), resolved);
    }
    reference->AddLODEntity(mesh.get());
    if (mesh->meshlink) {
      mesh->meshlink->Remove();
      mesh->meshlink = nullptr;
    }
    mesh->Hide();
  }
  if (!reference) {
    AppLog("Failed to load model.", kLogWarning);
    return nullptr;
  }
  if (!reference->shape || !reference->shape->newtonCollision) {
    reference->shape = reference->BuildShape();
    const std::string phy = StripExt(resolved) + ".phy";
    bool saved = false;
    try {
      saved = reference->shape->Save(phy) == 1;
    } catch (const StreamWriteError&) {
    }
    if (!saved) AppLog("Failed to save body " + Quoted(phy) + ".", kLogWarning);
  }
  return reference->Instance(parent, matrix);
}

}  // namespace gh
