#pragma once
// File-format loaders, found by file extension. There is one kind of loader per
// resource: meshes, textures and materials. Each kind has a registry mapping the
// lower-case extension (without the dot) to its loader; the engine start-up fills the
// registries and the load functions look the extension of a path up in them. One
// loader may stand under several extensions.
//
// Each base has its Load operation with the resource it makes (a mesh, a texture
// reference, a material reference); the format loaders are in assets/format_loaders.h.
// Load on a base loader is abstract and raises the engine's runtime error.
#include <map>
#include <string>

#include "platform/object.h"
#include "platform/text.h"

namespace gh {

class TMaterialReference;
class TMesh;
class TTextureReference;

class TMeshLoader : public Object {
  GH_OBJECT(TMeshLoader, Object)
public:
  std::string extension;  // the extension the start-up gave the loader
  // Reads the file at a resolved path into a new mesh tree in the current world; Null
  // when it cannot.
  virtual Ref<TMesh> Load(const std::string& path);
};

class TTextureLoader : public Object {
  GH_OBJECT(TTextureLoader, Object)
public:
  std::string extension;
  // Reads the file at a resolved path into a new reference (no handle, not cached);
  // Null when it cannot. flags: 1 quiet (the loader logs nothing of its own).
  virtual Ref<TTextureReference> Load(const std::string& path, int flags = 0);
};

class TMaterialLoader : public Object {
  GH_OBJECT(TMaterialLoader, Object)
public:
  std::string extension;
  // Reads the file at a resolved path into a new reference (no handle, not cached,
  // unnamed); Null when it cannot be read. flags: as for textures.
  virtual Ref<TMaterialReference> Load(const std::string& path, int flags = 0);
};

template <class Loader>
class LoaderRegistry {
public:
  // The loader for an extension in any case; Null when none is registered.
  Ref<Loader> Find(const std::string& extension) const {
    auto it = byExtension_.find(ToLower(extension));
    return it == byExtension_.end() ? Ref<Loader>() : it->second;
  }
  // Enters the loader under the extension, replacing any loader there.
  void Register(const std::string& extension, const Ref<Loader>& loader) {
    byExtension_[ToLower(extension)] = loader;
  }

private:
  std::map<std::string, Ref<Loader>> byExtension_;
};

LoaderRegistry<TMeshLoader>& MeshLoaders();
LoaderRegistry<TTextureLoader>& TextureLoaders();
LoaderRegistry<TMaterialLoader>& MaterialLoaders();

}  // namespace gh
