#pragma once
// The pair records of a step's awake bodies, made in the walk that gathers their forces.
// The library asks for the forces of the awake bodies and, right after, for the pair
// records of the same bodies in the same order, with no engine code in between: one walk
// reads each body once for both, and the second call takes the records from here, in
// order, without reading the bodies again. Records are kept for one world until the next
// request for pair records or the end of the step, whichever comes first; a walk that
// ran engine code which may change a body (a buoyancy plane's callback) keeps none.
#include <cstddef>

#include "physics/layer/physics_api.h"

namespace gh {

// Starts keeping the records of a forces walk of the world, for count bodies.
void BeginKeptPairRecords(const TNewtonWorld* world, int count);
// The record of the next body of the walk.
void KeepPairRecord(void* userData, const TNewtonBody* body, const NewtonBodyPairRecord& record);
// Drops what is kept: the step ended, or the walk ran code that may have changed bodies
// already described.
void DropKeptPairRecords();

// What was kept for the world, handed over once: the records in the walk's order. Empty
// when nothing was kept for it.
struct KeptPairRecord {
  void* userData;
  const TNewtonBody* body;
  NewtonBodyPairRecord record;
};
struct KeptPairRecords {
  const KeptPairRecord* records = nullptr;
  size_t count = 0;
};
KeptPairRecords TakeKeptPairRecords(const TNewtonWorld* world);

}  // namespace gh
