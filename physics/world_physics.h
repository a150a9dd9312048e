#pragma once
// The physics part of TWorld (the world itself is scene/world.h): the physics world,
// the library steps, body synchronisation and collision dispatch. The scene graph
// reaches them through its physics boundary (physics/physics_answers.h).
#include "math/vector.h"
#include "physics/layer/physics_api.h"

namespace gh {

class TWorld;

// The physics world of a world being constructed, when the library is loaded: solver,
// friction model, contact callbacks. Destroyed again with the world.
void CreatePhysicsWorld(TWorld* world);
void DestroyPhysicsWorld(TWorld* world);
// The world's extent changed: the physics world takes the box, bodies are placed anew.
void ResizePhysicsWorld(TWorld* world, const Vec3f& size);
// Every body reset, the library's contact cache dropped.
void ResetWorldPhysics(TWorld* world);
// Latches the solver model; the number of thread slots the update walks (at least 1).
int BeginPhysicsUpdate(TWorld* world);
// One library step of 1/60 s.
void StepPhysicsWorld(TWorld* world);
// The bodies the steps moved take their new poses and velocities.
void SynchroniseBodies(TWorld* world, float step, int threads);
// The recorded collision events go to the callbacks and model scripts.
void DispatchCollisions(TWorld* world, int threads);

// The library's pair records of bodies: what the pair filter and the contact processor
// would read of each, or that its pairs need them (physics/world_contacts.cpp).
void DescribeBodyPairs(const TNewtonWorld* world, NewtonBodyPairRequest* requests, int count, int threadIndex);

}  // namespace gh
