#pragma once
// What each body brings to its pairs in a step, asked of the engine once per body and
// step instead of once per pair: the pairs of two bodies that need nothing of their own
// (no filter, hook or event; the engine says so) are then judged and given their
// materials here, from the two records and the engine's response table, with no call
// per pair. A record holds until the step ends or the engine forgets them all (it does
// when it has run code during the step that may change a body).
#include "physics/layer/layer_common.h"

namespace gh::phys {

class BodyPairRecords {
public:
  void SetCallbacks(NewtonBodyPairRecordCallback describe, NewtonPairResponseCallback respond) {
    describe_ = describe;
    respond_ = describe ? respond : nullptr;
  }
  bool Enabled() const { return respond_ != nullptr; }
  // The body's record of this step, asked for if it has none yet.
  const NewtonBodyPairRecord& Of(Body& body);
  int Response(const NewtonBodyPairRecord& a, const NewtonBodyPairRecord& b) const {
    return respond_(a.collisionType, b.collisionType);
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
