#include "physics/layer/morton_order.h"

#include <utility>

namespace gh::phys {

namespace {

constexpr size_t kInsertionSortMax = 32;

// A least-significant-digit radix sort, one pass per axis' worth of code bits; a pass
// whose digit is the same for every key is skipped.
template <class Vector>
void RadixSort(Vector& keys, Vector& scratch) {
  constexpr int kDigits = 3, kBits = kMortonBitsPerAxis;
  constexpr uint32_t kBuckets = 1u << kBits, kMask = kBuckets - 1;
  const size_t n = keys.size();
  if (n < 2) return;
  if (n <= kInsertionSortMax) {
    // A few keys (a cube's triangles) are sorted in place: the digit counts alone would
    // cost more than the sort. Stable on the code, as the passes below are.
    for (size_t i = 1; i < n; ++i) {
      const uint64_t key = keys[i];
      size_t j = i;
      for (; j > 0 && (keys[j - 1] >> 32) > (key >> 32); --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    return;
  }
  scratch.resize(n);
  static_assert(kDigits * kBits >= 3 * kMortonBitsPerAxis && kDigits * kBits <= 32);
  std::vector<uint32_t> counts(size_t(kDigits) * kBuckets, 0);
  for (const uint64_t key : keys) {
    const uint32_t code = uint32_t(key >> 32);
    for (int d = 0; d < kDigits; ++d) ++counts[size_t(d) * kBuckets + ((code >> (d * kBits)) & kMask)];
  }
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* count = counts.data() + size_t(d) * kBuckets;
    const int shift = 32 + d * kBits;
    if (count[(keys[0] >> shift) & kMask] == n) continue;
    uint32_t start = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) start += std::exchange(count[b], start);
    uint64_t* out = scratch.data();
    for (const uint64_t key : keys) out[count[(key >> shift) & kMask]++] = key;
    keys.swap(scratch);
  }
}

}  // namespace

void SortByMortonCode(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch) { RadixSort(keys, scratch); }

void SortByMortonCode(ScratchVector<uint64_t>& keys, ScratchVector<uint64_t>& scratch) { RadixSort(keys, scratch); }

}  // namespace gh::phys
