#pragma once
// The material facts the scene graph's sorted pass needs, filled in by the assets at
// their start-up; while unset no entity is sorted by its material.
#include "platform/object.h"

namespace gh {

struct RenderHooks {
  // The material record's zsort flag; overlay receives its overlay flag.
  int (*materialZSort)(Object* material, int* overlay) = nullptr;
};

RenderHooks& SceneRenderHooks();

}  // namespace gh
