#pragma once
// Contacts of a body whose shape is placed off the body's frame (a shape offset, a
// moved centre of mass): Body::BuildShape holds such a shape as the one member of a
// compound. Bullet's compound pair meets a member only where the member's box overlaps
// the other shape's, with no room for the contact distance, so two such bodies lying
// exactly touching, or a hair apart, have no contacts until they overlap: a stack of
// 2 mm coins fell a step of gravity (2.7 mm at 60 Hz) into itself on its first step and
// burst apart. And where both bodies are such compounds, Bullet's manifolds lie a level
// down, out of the engine's sight (its materials and contacts callback). A compound of
// one member is met here as that member, placed where the compound places it, through
// the pair the dispatcher meets the member with; any other compound as before.
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class PlacedPartContacts {
public:
  PlacedPartContacts() = default;
  PlacedPartContacts(const PlacedPartContacts&) = delete;
  PlacedPartContacts& operator=(const PlacedPartContacts&) = delete;

  // Makes the dispatcher meet compounds with every kind, in both orders, here.
  void Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration);

private:
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
    // What met compounds until now.
    btCollisionConfiguration* configuration = nullptr;
  };
  CreateFunc create_;
};

}  // namespace gh::phys
