#pragma once
// Contacts of a convex part (a hull, a ball, an ellipsoid) on a box, met by the part of
// the box near it (box_crop.h). Bullet's closest points of a box and another shape are
// accurate to about a ten-thousandth of the box's size: a 1 cm plate on a floor box
// 400 m wide was found a centimetre clear of it while it lay that deep in it, and sank
// or fell through; a ball on a box 240 m long rested millimetres in it. The pair is
// met by what meets it now (Bullet's convex pair, or the ball's one point), with the box
// cut down to what the other shape can reach. Round parts crop the box themselves
// (round_side_contacts.h); two boxes meet by Bullet's box pair, which is exact, and
// their corners over faces (box_box_contacts.h).
#include "physics/layer/layer_common.h"
#include "physics/layer/wrapped_algorithm.h"

namespace gh::phys {

class BoxPartContacts {
public:
  BoxPartContacts() = default;
  BoxPartContacts(const BoxPartContacts&) = delete;
  BoxPartContacts& operator=(const BoxPartContacts&) = delete;

  // Makes the dispatcher meet a box with each convex kind that the configuration meets
  // as two general convex shapes (round kinds aside), in both orders, through what it
  // met the pair with until now: `ball` for a ball, the configuration's general convex
  // pair for the rest.
  void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration,
                btCollisionAlgorithmCreateFunc& ball);

private:
  WrappingCreateFunc general_, ball_;
};

}  // namespace gh::phys
