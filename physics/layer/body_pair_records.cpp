/*
 * Gets pair records from describe_, either for all queued requests at once in DescribeAdded or for
 * a single object, and keeps each answer on the body and, with the current epoch, in its pair key.
 */
#include "physics/layer/body_pair_records.h"

#include "physics/layer/body.h"

namespace gh::phys {

void BodyPairRecords::DescribeAdded() {
  if (!requests_.empty()) {
    describe_(world_, requests_.data(), static_cast<int>(requests_.size()), 0);
    for (size_t i = 0; i < requests_.size(); ++i) Keep(requests_[i], *objects_[i]);
  }
  requests_.clear();
  objects_.clear();
}

void BodyPairRecords::Describe(btCollisionObject& object) {
  const Body& body = *Body::FromObject(&object);
  NewtonBodyPairRequest r = RequestOf(&body, body.userData);
  describe_(world_, &r, 1, 0);
  Keep(r, object);
}

void BodyPairRecords::Keep(const NewtonBodyPairRequest& request, btCollisionObject& object) {
  Body::FromHandle(request.body)->pairRecord = request.record;
  // The record counts as recorded only when its own field is 0.
  BodyPairKey::SetRecord(object, epoch_, request.record.own == 0, request.record.collisionType);
}

}  // namespace gh::phys
