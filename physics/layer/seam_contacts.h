#pragma once
// Contacts at the seam of two static bodies laid side by side with their faces level
// (floor tiles, as boxes or as meshes of their own). A body sliding from one onto the
// next, a little below their faces as bodies resting on a surface are, meets the edge of
// the next and gets a contact that pushes it back and up off that edge: it hops, or
// stops, where the surface it slides on goes on. A contact on the edge of a static
// body's face, at most kSeamDepth below that face, where another static body's face goes
// on level across the edge, pushes along the face's normal instead; a ball's, under its
// centre. A ball touches a box's face with the face's normal, so any turn of its normal
// means the rounded edge (the box's margin), which sinks below the face at a seam. The seams within
// one mesh or height field are its own (triangle_contacts.h).
#include "physics/layer/layer_common.h"

namespace gh::phys {

class TriangleSurface;

// How far beyond a static body's box the probes for its seams may reach: from a contact
// point on the body (within its box, which holds its margin, or a little off a face's
// plane) across the edge and above and below the face.
constexpr btScalar kSeamReach = btScalar(0.15);

// Turns the contacts of `manifold` on the static body `surface` (its triangles, when it
// is a mesh or height field of its own, else null) that lie on such a seam; `world`
// finds what lies across the edge.
void SmoothSeams(btPersistentManifold& manifold, const btCollisionObject& surface, const TriangleSurface* triangles,
                 const btCollisionWorld& world);

}  // namespace gh::phys
