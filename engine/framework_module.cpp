#include "engine/framework_module.h"

#include "engine/engine_module.h"

namespace gh {

int InitFrameworkModule() {
  static bool done = false;
  if (done) return 0;
  done = true;
  InitEngineModule();
  // The renderer and layer modules start here.
  return 0;
}

}  // namespace gh
