#include "physics/layer/contact_islands.h"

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
