/*
 * Gives the three base loaders their abstract Load bodies, which raise a runtime error, and holds
 * the process-wide mesh, texture and material registries. Each registry is created on its first
 * call and never deleted.
 */
#include "assets/loader_registry.h"

#include "assets/material.h"
#include "assets/mesh.h"
#include "assets/texture.h"

namespace gh {

Ref<TTextureReference> TTextureLoader::Load(const std::string&, int) {
  RuntimeError("Abstract method called: TTextureLoader.Load");
}

Ref<TMaterialReference> TMaterialLoader::Load(const std::string&, int) {
  RuntimeError("Abstract method called: TMaterialLoader.Load");
}
Ref<TMesh> TMeshLoader::Load(const std::string&) { RuntimeError("Abstract method called: TMeshLoader.Load"); }

// Never destroyed: loaders live for the whole run, past static destruction.
LoaderRegistry<TMeshLoader>& MeshLoaders() {
  // A heap object behind a function-local static pointer, so the first call creates it whatever
  // the start-up order.
  static auto* r = new LoaderRegistry<TMeshLoader>();
  return *r;
}

LoaderRegistry<TTextureLoader>& TextureLoaders() {
  static auto* r = new LoaderRegistry<TTextureLoader>();
  return *r;
}

LoaderRegistry<TMaterialLoader>& MaterialLoaders() {
  static auto* r = new LoaderRegistry<TMaterialLoader>();
  return *r;
}

}  // namespace gh
