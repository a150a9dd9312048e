#pragma once
// What each body brings to its pairs in a step, asked of the engine once per body and
// step instead of once per pair: the pairs of two bodies that need nothing of their own
// (no filter, hook or event; the engine says so) are then judged and given their
// materials here, from the two records and the engine's response table, with no call
// per pair. A record holds until the step ends or the engine forgets them all (it does
// when it has run code during the step that may change a body). Its materials are kept
// in the body (Body::pairRecord); whether it judges the body's pairs, its collision type
// and its epoch in the Bullet body (body_pair_key.h), which every pair reads.
#include "physics/layer/body_pair_key.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

class BodyPairRecords {
public:
  void SetCallbacks(NewtonBodyPairRecordCallback describe, NewtonPairResponseCallback respond) {
    describe_ = describe;
    respond_ = describe ? respond : nullptr;
  }
  bool Enabled() const { return respond_ != nullptr; }
  // Asks for the body's record of this step.
  void Describe(btCollisionObject& object);
  // Whether the body's record of this step (asked for if it has none yet) judges its
  // pairs; its materials are then the body's pairRecord.
  bool Judges(btCollisionObject& object) {
    if (BodyPairKey::Epoch(object) != epoch_) Describe(object);
    return (BodyPairKey::Flags(object) & BodyPairKey::kRecorded) != 0;
  }
  // The response of a pair of two bodies whose records judge their pairs.
  int Response(const btCollisionObject& a, const btCollisionObject& b) const {
    return respond_(BodyPairKey::CollisionType(a), BodyPairKey::CollisionType(b));
  }
  // Every record is asked for again when next needed.
  void ForgetAll() {
    if (++epoch_ == 0) epoch_ = 1;  // 0 stays "never asked"
  }

private:
  NewtonBodyPairRecordCallback describe_ = nullptr;
  NewtonPairResponseCallback respond_ = nullptr;
  unsigned epoch_ = 1;
};

}  // namespace gh::phys
