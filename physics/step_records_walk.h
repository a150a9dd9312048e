#pragma once
// The passes over a step's records that the library hands the engine in bulk, one
// record per body named by its user data: thousands of bodies in a row, each a chain of
// loads (the record, the object, its class, its fields) that waits on the one before.
// The walk asks for the object of a record a few records ahead and, once that has
// arrived, for the fields the pass reads of its body, so they come while the bodies
// before are worked on.
#include "physics/body.h"

namespace gh {

// A record's object is mostly a plain body, whose class is the body's own: that is
// asked first, inline, and the walk up the class chain only for other objects.
inline TBody* BodyOfUserData(void* userData) {
  auto* o = static_cast<Object*>(userData);
  if (o && o->Class() == TBody::StaticClass()) return static_cast<TBody*>(o);
  return DownCast<TBody>(o);
}

// Record i is worked on once the object of record i + kAhead (its class is read to find
// the body) and the fields of the body of record i + kAhead / 2 have been asked for. The
// body found for the second is kept for its turn: objects keep their class, and none is
// collected during a step.
template <class Record, class Work>
void EachRecordsBody(Record* records, int count, TBody::StepPass pass, Work work) {
  constexpr int kAhead = 8, kNear = kAhead / 2;
  TBody* near[kNear] = {};
  for (int i = 0; i < count && i < kNear; ++i) near[i] = BodyOfUserData(records[i].userData);
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(records[i + kAhead].userData);
    TBody* b = near[i % kNear];
    if (i + kNear < count) {
      TBody* ahead = BodyOfUserData(records[i + kNear].userData);
      if (ahead) ahead->PrefetchStep(pass, 0);
      near[i % kNear] = ahead;
    }
    if (b) work(*b, records[i]);
  }
}

}  // namespace gh
