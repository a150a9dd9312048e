#include "scene/world.h"

#include "foundation/engine_globals.h"
#include "render/renderer_startup.h"
#include "scene/group.h"
#include "scene/octree.h"

namespace gh {

TWorld::TWorld() {
  CreateSceneLists();
  Ref<TWorld> previous = currentworld;
  currentworld = this;
  // A first octree over the default extent; the physics world gets the same size.
  SetSize(Vec3f{2048, 2048, 2048});
  try {
    initRender();
  } catch (...) {
    // This world never finishes; the world that was current stays current. The extra
    // count keeps the half-built object out of the collector's queue: the failed
    // construction frees its memory itself.
    Retain();
    currentworld = previous;
    throw;
  }
  // A start-folder script may have created a world of its own; the world being
  // constructed is the current one when construction ends.
  currentworld = this;
  // The root group is made without a parent even if a start script left another
  // world's root in reach.
  root = New<TGroup>();
  root->isRoot = 1;
  octree = TOctreeNode::Create(2048, 8);
}

TWorld::~TWorld() {
  // The octree's nodes and entries point at each other; take it apart.
  if (octree) octree->Free();
}

int TWorld::initRender() { return InitRender(); }

}  // namespace gh
