#pragma once
// The lines of a Bullet body that the world's passes around the step read, asked for a
// few bodies ahead of the one worked on: the bodies lie apart in memory, and Bullet's
// own passes between ours have evicted them by the time the next pass comes. Each names
// the fields it reads; a prefetch never faults.
#include "physics/layer/layer_common.h"

namespace gh::phys {

class RigidPrefetch : btRigidBody {
public:
  RigidPrefetch() = delete;

  // Whether it is awake, its broadphase handle and shape.
  static void State(const btRigidBody& rigid) { __builtin_prefetch(&(rigid.*(&RigidPrefetch::m_activationState1))); }
  // The user pointer and the pair key beside it (body_pair_key.h).
  static void User(const btRigidBody& rigid) { __builtin_prefetch(&(rigid.*(&RigidPrefetch::m_userObjectPointer))); }
  // The pose (its basis and origin straddle two lines) and the velocities.
  static void Motion(const btRigidBody& rigid) {
    const btTransform& pose = rigid.getWorldTransform();
    __builtin_prefetch(&pose.getBasis());
    __builtin_prefetch(&pose.getOrigin());
    __builtin_prefetch(&rigid.getLinearVelocity());
    __builtin_prefetch(&rigid.getAngularVelocity());
    State(rigid);
  }
};

}  // namespace gh::phys
