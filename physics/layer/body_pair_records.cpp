#include "physics/layer/body_pair_records.h"

#include "physics/layer/body.h"

namespace gh::phys {

void BodyPairRecords::Describe(btCollisionObject& object) {
  Body& body = *Body::FromObject(&object);
  body.pairRecord = NewtonBodyPairRecord{};
  body.pairRecord.own = 1;
  describe_(&body, &body.pairRecord, 0);
  BodyPairKey::SetRecord(object, epoch_, body.pairRecord.own == 0, body.pairRecord.collisionType);
}

}  // namespace gh::phys
