#include "scene/world.h"

#include "foundation/engine_globals.h"
#include "render/renderer_startup.h"

namespace gh {

TWorld::TWorld() {
  Ref<TWorld> previous = currentworld;
  currentworld = this;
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
}

TWorld::~TWorld() = default;

int TWorld::initRender() { return InitRender(); }

}  // namespace gh
