#pragma once
// Whether a static body has a neighbour for seam smoothing (seam_contacts.h) to find: a
// seam's probe starts at a contact point on the body and reaches a few centimetres
// across its edge, and finds only another static body's face. A static body with no
// other static body's box within that reach of its own (a lone floor) has no seams, and
// its contacts are not looked at. The answer is kept in the body's Bullet body (its pair
// key, body_pair_key.h), found when first asked for and forgotten by every static body
// near a static body that is added, moved, reshaped or removed.
#include "physics/layer/layer_common.h"

namespace gh::phys {

// Whether the static `body` may have seams with another static body in `broadphase`.
bool MayHaveSeams(btCollisionObject& body, btBroadphaseInterface& broadphase);

// Forgets the answer of every static body near `body`'s box in `broadphase`, its own
// included: called before and after a static body's box changes there, or it comes or
// goes. A body that is not static, or not in the broadphase, changes nothing.
void ForgetSeamsNear(btCollisionObject& body, btBroadphaseInterface& broadphase);

}  // namespace gh::phys
