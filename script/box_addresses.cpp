#include "script/box_addresses.h"

namespace gh {

constinit BoxAddresses kitBlocks;

void BoxAddresses::Insert(const void* block) {
  if (!block) return;
  // At most half full, so a search meets an empty slot soon.
  if ((count_ + 1) * 2 > mask_ + 1) Grow();
  size_t i = Home(block);
  for (; slots_[i]; i = (i + 1) & mask_)
    if (slots_[i] == block) return;
  slots_[i] = block;
  ++count_;
}

bool BoxAddresses::Erase(const void* block) {
  if (!block) return false;
  size_t i = Home(block);
  while (slots_[i] != block) {
    if (!slots_[i]) return false;
    i = (i + 1) & mask_;
  }
  // Backward shift: each later entry of the run that may sit in the hole moves into it,
  // so every entry stays reachable from its home without markers of deleted ones.
  for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
    const size_t home = Home(slots_[j]);
    // The entry at j stays when its home lies cyclically in (i, j].
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = nullptr;
  --count_;
  return true;
}

void BoxAddresses::Grow() {
  const void** const old = storage_;
  const size_t oldCapacity = old ? mask_ + 1 : 0;
  const size_t capacity = old ? oldCapacity * 2 : 64;
  storage_ = new const void*[capacity]();
  slots_ = storage_;
  mask_ = capacity - 1;
  count_ = 0;
  for (size_t i = 0; i < oldCapacity; ++i)
    if (old[i]) Insert(old[i]);
  delete[] old;
}

}  // namespace gh
