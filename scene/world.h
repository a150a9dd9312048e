#pragma once
// TWorld: the container of a scene. A world that is constructed becomes the current
// world; the first construction in a process brings the renderer up (and with it the
// global Lua state and the start-folder scripts).
//
// This is the world's start-up core. Entity lists, octree, groups, the physics world,
// Update and Render join it with the scene graph and physics subsystems.
#include "platform/object.h"

namespace gh {

class TWorld : public Object {
  GH_OBJECT(TWorld, Object)
public:
  TWorld();
  ~TWorld() override;

  // The renderer start-up, run by every world construction.
  static int initRender();
};

}  // namespace gh
