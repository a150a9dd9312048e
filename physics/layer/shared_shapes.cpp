#include "physics/layer/shared_shapes.h"

#include <cstring>
#include <map>
#include <mutex>

namespace gh::phys {
namespace {

struct Shapes {
  std::mutex mutex;
  std::map<SharedShapeKey, std::weak_ptr<btConvexShape>> byKey;
};

// Never destroyed: collisions released at exit still take their shape out of it.
Shapes& Live() {
  static Shapes* shapes = new Shapes;
  return *shapes;
}

}  // namespace

SharedShapeKey MakeSharedShapeKey(int kind, const btVector3& size) {
  SharedShapeKey key{uint32_t(kind), 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const float s = float(size[i]);
    std::memcpy(&key[size_t(i) + 1], &s, sizeof s);
  }
  return key;
}

std::shared_ptr<btConvexShape> SharedShape(const SharedShapeKey& key,
                                           const std::function<std::unique_ptr<btConvexShape>()>& build) {
  Shapes& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  std::weak_ptr<btConvexShape>& slot = live.byKey[key];
  if (std::shared_ptr<btConvexShape> shape = slot.lock()) return shape;
  std::shared_ptr<btConvexShape> shape(build().release(), [key](btConvexShape* gone) {
    {
      Shapes& shapes = Live();
      std::lock_guard<std::mutex> lock(shapes.mutex);
      // Another collision may have made the key's shape anew since this one expired.
      auto it = shapes.byKey.find(key);
      if (it != shapes.byKey.end() && it->second.expired()) shapes.byKey.erase(it);
    }
    delete gone;
  });
  slot = shape;
  return shape;
}

}  // namespace gh::phys
