#pragma once
// TBodyRef: a shape file read once and shared by every body loaded from it. The
// reference counts the bodies it made and leaves the cache with the last of them, so
// the next LoadBody of that file reads it again.
#include <map>
#include <string>

#include "physics/shape.h"
#include "platform/object.h"

namespace gh {

class TBody;
class TEntity;

class TBodyRef : public Object {
  GH_OBJECT(TBodyRef, Object)

public:
  Ref<TShape> shape;
  std::string path;  // the resolved path: the cache key
  int refcount = 0;  // bodies made by Instance and not yet freed

  // A new body of the shape in the current world, below parent when it is not Null.
  virtual Ref<TBody> Instance(TEntity* parent);
  // Leaves the cache and drops the shape.
  virtual int Free();
};

// The cache of references by resolved path: made on first use, which the engine
// start-up makes at its place.
std::map<std::string, Ref<TBodyRef>>& bodyrefcache();

// The reference cached for a resolved path, or Null; and caching a new one.
TBodyRef* FindBodyRef(const std::string& path);
void CacheBodyRef(TBodyRef* reference);

}  // namespace gh
