#pragma once
// What each body brings to its pairs in a step, asked of the engine once per body and
// step instead of once per pair: the pairs of two bodies that need nothing of their own
// (no filter, hook or event; the engine says so) are then judged and given their
// materials here, from the two records and the engine's response table, with no call
// per pair. A record holds until the step ends or the engine forgets them all (it does
// when it has run code during the step that may change a body). Its materials are kept
// in the body (Body::pairRecord); whether it judges the body's pairs, its collision type
// and its epoch in the Bullet body (body_pair_key.h), which every pair reads.
// The awake bodies are asked for in one call before the step: the engine then walks
// its own bodies' fields in order and can ask for those of the bodies ahead.
#include <vector>

#include "physics/layer/body_pair_key.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

class BodyPairRecords {
public:
  void SetCallbacks(const TNewtonWorld* world, NewtonWorldPairRecordsCallback describe,
                    NewtonPairResponseCallback respond) {
    world_ = world;
    describe_ = describe;
    respond_ = describe ? respond : nullptr;
  }
  bool Enabled() const { return respond_ != nullptr; }

  // Asks for the records of many bodies in one call: Add each, then DescribeAdded.
  void Add(const TNewtonBody* body, void* userData, btCollisionObject& object) {
    requests_.push_back(RequestOf(body, userData));
    objects_.push_back(&object);
  }
  void DescribeAdded();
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
  static NewtonBodyPairRequest RequestOf(const TNewtonBody* body, void* userData) {
    NewtonBodyPairRequest r{};
    r.userData = userData;
    r.body = body;
    r.record.own = 1;
    return r;
  }
  void Describe(btCollisionObject& object);
  void Keep(const NewtonBodyPairRequest& request, btCollisionObject& object);

  const TNewtonWorld* world_ = nullptr;
  NewtonWorldPairRecordsCallback describe_ = nullptr;
  NewtonPairResponseCallback respond_ = nullptr;
  unsigned epoch_ = 1;
  // Kept between steps, so that a steady step allocates nothing; the Bullet body of
  // each request beside it, found without reading the body.
  std::vector<NewtonBodyPairRequest> requests_;
  std::vector<btCollisionObject*> objects_;
};

}  // namespace gh::phys
