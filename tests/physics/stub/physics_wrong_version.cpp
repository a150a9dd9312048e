// A stand-in for a stale physics library: it gives an interface version the engine was
// not built with, and nothing else.
#include "physics/layer/physics_api.h"

extern "C" __attribute__((visibility("default"))) int GhPhysicsInterfaceVersion() {
  return kPhysicsInterfaceVersion + 1;
}
