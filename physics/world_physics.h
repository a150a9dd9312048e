#pragma once
// The physics part of TWorld (the world itself is scene/world.h): the physics world,
// the library steps, body synchronisation and collision dispatch. The scene graph
// reaches them through its world-physics hooks; the body hooks come with them.
#include "physics/layer/physics_api.h"

namespace gh {

// Fills in the scene's body and world-physics hooks. Safe to call more than once.
void InstallWorldPhysics();

// The library's pair record of a body: what the pair filter and the contact processor
// would read of it, or that its pairs need them (physics/world_contacts.cpp).
void DescribeBodyPairs(const TNewtonBody* body, NewtonBodyPairRecord* record, int threadIndex);

}  // namespace gh
