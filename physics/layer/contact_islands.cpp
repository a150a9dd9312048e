#include "physics/layer/contact_islands.h"

#include <LinearMath/btScalar.h>

// updateActivationState numbers the islands and resets the bodies' companion ids and hit
// fractions as Bullet 3.24's island manager does, and buildIslands, kept from Bullet,
// reads them. Another version may number or reset them otherwise, and its islands would
// then be split, merged or put to sleep wrongly.
static_assert(BT_BULLET_VERSION == 324, "ContactIslands repeats the island numbering of Bullet 3.24");

namespace gh::phys {

void ContactIslands::updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) {
  // As Bullet numbers them: static bodies belong to no island.
  btCollisionObjectArray& objects = world->getCollisionObjectArray();
  int islands = 0;
  for (int i = 0; i < objects.size(); ++i) {
    btCollisionObject* object = objects[i];
    if (!object->isStaticOrKinematicObject()) object->setIslandTag(islands++);
    object->setCompanionId(-1);
    object->setHitFraction(1);
  }
  initUnionFind(islands);
  btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* m = manifolds[i];
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    if (m->getNumContacts() > 0 && a->mergesSimulationIslands() && b->mergesSimulationIslands())
      getUnionFind().unite(a->getIslandTag(), b->getIslandTag());
  }
}

}  // namespace gh::phys
