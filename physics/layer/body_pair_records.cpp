#include "physics/layer/body_pair_records.h"

#include "physics/layer/body.h"

namespace gh::phys {

const NewtonBodyPairRecord& BodyPairRecords::Of(Body& body) {
  if (body.pairEpoch != epoch_) {
    body.pairRecord = NewtonBodyPairRecord{};
    body.pairRecord.own = 1;
    describe_(&body, &body.pairRecord, 0);
    body.pairEpoch = epoch_;
  }
  return body.pairRecord;
}

}  // namespace gh::phys
