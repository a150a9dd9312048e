#pragma once
// The physics part of TWorld (the world itself is scene/world.h): the physics world,
// the library steps, body synchronisation and collision dispatch. The scene graph
// reaches them through its world-physics hooks; the body hooks come with them.

namespace gh {

// Fills in the scene's body and world-physics hooks. Safe to call more than once.
void InstallWorldPhysics();

}  // namespace gh
