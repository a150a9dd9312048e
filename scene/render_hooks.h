#pragma once
// The renderer's side of what the scene graph draws: query geometry, the shaders around
// it and the material facts the sorted pass needs. The renderer fills these in at its
// start-up; while one is unset the scene graph skips that drawing step.
#include "math/box.h"
#include "platform/object.h"

namespace gh {

class OcclusionQuery;

struct RenderHooks {
  // A new query object (TQuery.New).
  Ref<OcclusionQuery> (*newQuery)() = nullptr;
  // Makes the occlusion-query shader current (on) or clears the shader (off).
  void (*useQueryShader)(bool on) = nullptr;
  // Draws the renderer's unit cube surface placed on the box (translated to its centre,
  // scaled by its size): forQuery uses the surface's DrawMid, otherwise its Draw.
  void (*drawBoxSurface)(const AABBf& box, bool forQuery) = nullptr;
  // Makes the octree's guide shader current (on) or clears the shader (off).
  void (*useGuideShader)(bool on) = nullptr;
  // The material record's zsort flag; overlay receives its overlay flag.
  int (*materialZSort)(Object* material, int* overlay) = nullptr;
};

RenderHooks& SceneRenderHooks();

}  // namespace gh
