/*
 * Keeps the connected physics answers; a null Set, or no Set at all, leaves the no-physics
 * defaults answering.
 */
#include "scene/physics_boundary.h"

namespace gh {

namespace {

PhysicsBoundary defaults;
PhysicsBoundary* current = &defaults;

}  // namespace

PhysicsBoundary& PhysicsBoundary::Get() { return *current; }

void PhysicsBoundary::Set(PhysicsBoundary* answers) { current = answers ? answers : &defaults; }

}  // namespace gh
