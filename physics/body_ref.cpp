/*
 * Keeps one TBodyRef per resolved path in a map made on first use; Instance builds each body from
 * the shared shape and counts it.
 */
#include "physics/body_ref.h"

#include "foundation/abstract_file_system.h"
#include "physics/body.h"
#include "physics/shape.h"

namespace gh {

std::map<std::string, Ref<TBodyRef>>& bodyrefcache() {
  static std::map<std::string, Ref<TBodyRef>> cache;
  return cache;
}

TBodyRef* FindBodyRef(const std::string& path) {
  auto it = bodyrefcache().find(path);
  return it == bodyrefcache().end() ? nullptr : it->second.get();
}

void CacheBodyRef(TBodyRef* reference) { bodyrefcache()[reference->path] = reference; }

Ref<TBody> TBodyRef::Instance(TEntity* parent) {
  ++refcount;
  Ref<TBody> body = TBody::Create(shape.get());
  body->reference = this;
  body->path = AbstractPath(path);
  if (parent) body->SetParent(parent, 0);
  return body;
}

int TBodyRef::Free() {
  // keep holds this alive while its cache entry is erased; an entry holding a different reference
  // for the same path stays.
  Ref<TBodyRef> keep(this);
  auto it = bodyrefcache().find(path);
  if (it != bodyrefcache().end() && it->second.get() == this) bodyrefcache().erase(it);
  shape = nullptr;
  path.clear();
  return 0;
}

}  // namespace gh
