#pragma once
// Ready-made meshes built in code, centred on the mesh origin with y up: each is a new
// mesh (attached to parent when given) of unpainted surfaces, finished with the mesh's
// Update (bounds, collision, tangents, GPU buffers). Angles are degrees.
#include "platform/object.h"

namespace gh {

class TEntity;
class TMesh;

// A 2 x 2 square in the plane y = 0, facing +y.
Ref<TMesh> CreatePlane(TEntity* parent);
// A unit cube from -0.5 to 0.5 on each axis: 24 vertices, 4 per face.
Ref<TMesh> CreateCube(TEntity* parent);
// A sphere of radius 0.5 in 2 x segments slices, each with its own vertices; Null
// unless 2 <= segments <= 100.
Ref<TMesh> CreateSphere(int segments, TEntity* parent);
// A cylinder of radius 0.5 from y = -0.5 to 0.5; the end caps on a second surface when
// solid is 1. Null below 3 segments, and above kMaxCylinderSegments: a count near the
// int range would overflow the loops and take the memory of the machine.
inline constexpr int kMaxCylinderSegments = 65536;
Ref<TMesh> CreateCylinder(int segments, int solid, TEntity* parent);
// A cone of base radius 1, apex at y = 1, base at y = -1; the base cap on a second
// surface when solid is 1. Null unless 3 <= segments <= 100.
Ref<TMesh> CreateCone(int segments, int solid, TEntity* parent);

}  // namespace gh
