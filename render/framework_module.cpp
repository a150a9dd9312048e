#include "render/framework_module.h"

namespace gh {

int InitFrameworkModule() {
  static bool done = false;
  if (done) return 0;
  done = true;
  // The engine module start-up and the renderer and layer modules start here.
  return 0;
}

}  // namespace gh
