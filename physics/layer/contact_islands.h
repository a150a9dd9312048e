#pragma once
// Simulation islands joined by contacts, not by overlapping boxes. Bullet joins two
// bodies into one island, which sleeps only when all of it is still, whenever their
// boxes overlap; the engine's collision types decide which of those pairs collide, so a
// body passing near others it does not collide with would keep them all awake (a row
// of resting bodies bridged by one that lies across their boxes never slept). Here
// only pairs with contacts join, as joints still do.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class ContactIslands : public btSimulationIslandManager {
public:
  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;
};

}  // namespace gh::phys
