#pragma once
// The physics library's critical section of a world, held for a scope; nothing for a
// world without a physics world.
#include "physics/physics_library.h"
#include "scene/world.h"

namespace gh {

class WorldLock {
public:
  explicit WorldLock(TWorld* w) : world_(w && w->newtonWorld ? w->newtonWorld : nullptr) {
    if (world_) NewtonWorldCriticalSectionLock(world_);
  }
  ~WorldLock() {
    if (world_) NewtonWorldCriticalSectionUnlock(world_);
  }
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;

private:
  TNewtonWorld* world_;
};

}  // namespace gh
