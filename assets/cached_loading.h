#pragma once
// The way LoadTexture and LoadMaterial find a file's record: resolve the path, reuse the
// cached record of that resolved path while it has handles, otherwise hand the path to
// the loader of its extension and cache what it returns under that path (also its
// name). kind names the resource in the messages ("texture", "material"):
//   "Failed to load <kind> "<path>": Path not found."  (the caller's path; not when quiet)
//   "Failed to load <kind> "<resolved>": No loader available for extension."  (always)
//   "Loading <kind> "<resolved>"..."  (plain)
//   "Failed to load <kind> "<resolved>"."  (the loader gave nothing; not when quiet)
#include <map>
#include <string>

#include "assets/loader_registry.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "platform/filesystem.h"

namespace gh {

inline constexpr int kLoadQuiet = 1;  // the load functions' quiet flag

template <class Reference, class Loader>
Reference* LoadCachedReference(const char* kind, const std::string& path, int flags, LoaderRegistry<Loader>& loaders,
                               std::map<std::string, Ref<Reference>>& cache) {
  const bool quiet = flags & kLoadQuiet;
  const std::string what = std::string("Failed to load ") + kind + " \"";
  const std::string resolved = AbstractPath(path);
  if (resolved.empty()) {
    if (!quiet) AppLog(what + path + "\": Path not found.", kLogWarning);
    return nullptr;
  }
  if (auto it = cache.find(resolved); it != cache.end() && it->second->refcount > 0) return it->second.get();
  Ref<Loader> loader = loaders.Find(ExtractExt(resolved));
  if (!loader) {
    AppLog(what + resolved + "\": No loader available for extension.", kLogWarning);
    return nullptr;
  }
  AppLog(std::string("Loading ") + kind + " \"" + resolved + "\"...");
  Ref<Reference> reference = loader->Load(resolved, flags);
  if (!reference) {
    if (!quiet) AppLog(what + resolved + "\".", kLogWarning);
    return nullptr;
  }
  reference->name = resolved;
  cache[resolved] = reference;
  return reference.get();
}

}  // namespace gh
