#include "engine/framework_module.h"

#include "engine/engine_module.h"
#include "platform/object.h"
#include "render/framework.h"
#include "render/renderer.h"

namespace gh {

int InitFrameworkModule() {
  static bool done = false;
  if (done) return 0;
  done = true;
  InitEngineModule();
  // The layer, renderer and framework modules, in this order; the framework commands'
  // holder is a set of plain functions with nothing to make.
  RegisterClass(TLayer::StaticClass());
  RegisterClass(TRenderer::StaticClass());
  RegisterClass(TFramework::StaticClass());
  return 0;
}

}  // namespace gh
