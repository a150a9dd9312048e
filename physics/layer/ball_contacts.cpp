#include "physics/layer/ball_contacts.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>

namespace gh::phys {

void BallContacts::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration) {
  // What the configuration makes for two hulls is its general convex pair.
  btCollisionAlgorithmCreateFunc* general =
      configuration.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE);
  // The convex kinds come first.
  for (int kind = 0; kind < CONCAVE_SHAPES_START_HERE; ++kind) {
    if (configuration.getCollisionAlgorithmCreateFunc(SPHERE_SHAPE_PROXYTYPE, kind) == general)
      dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, kind, &onePoint_);
    if (configuration.getCollisionAlgorithmCreateFunc(kind, SPHERE_SHAPE_PROXYTYPE) == general)
      dispatcher.registerCollisionCreateFunc(kind, SPHERE_SHAPE_PROXYTYPE, &onePoint_);
  }
}

}  // namespace gh::phys
