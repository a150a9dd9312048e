#include "physics/kept_pair_records.h"

#include <vector>

namespace gh {

namespace {

// Steps run on one thread: one world's records at a time. Kept between steps, so that a
// steady step allocates nothing.
struct Kept {
  const TNewtonWorld* world = nullptr;
  std::vector<KeptPairRecord> records;
};

Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

void BeginKeptPairRecords(const TNewtonWorld* world, int count) {
  Kept& k = kept();
  k.world = world;
  k.records.clear();
  k.records.reserve(count > 0 ? size_t(count) : 0);
}

void KeepPairRecord(void* userData, const TNewtonBody* body, const NewtonBodyPairRecord& record) {
  Kept& k = kept();
  if (k.world) k.records.push_back({userData, body, record});
}

void DropKeptPairRecords() {
  Kept& k = kept();
  k.world = nullptr;
  k.records.clear();
}

KeptPairRecords TakeKeptPairRecords(const TNewtonWorld* world) {
  Kept& k = kept();
  KeptPairRecords taken;
  if (world && k.world == world) taken = {k.records.data(), k.records.size()};
  // Handed over once: a later request (a body woken during the step) reads the body.
  k.world = nullptr;
  return taken;
}

}  // namespace gh
