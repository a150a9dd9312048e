#include "physics/layer/collision_slots.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>

namespace gh::phys::collision_slots {
namespace {

// Slots start on these boundaries from the range's start, their object kHeader bytes in.
constexpr std::size_t kSlotAlign = 64;
constexpr std::size_t kHeader = 16;
// Address space only: pages are touched as slots are first handed out. A box collision
// takes one slot of 256 bytes, so a million of them fit.
constexpr std::size_t kRangeBytes = std::size_t(256) << 20;
// A live stamp is the object's address under this key, so that a pointer into the
// middle of an object cannot read as live by chance.
constexpr std::uintptr_t kLiveKey = 0x6c69766520636f6cULL;
constexpr std::uint32_t kFromHeap = 0xffffffffu;
// Slot sizes kept for reuse, in kSlotAlign units: objects up to 4 KB. Larger ones come
// from the heap.
constexpr std::size_t kSlotSizes = 64;

struct Header {
  std::atomic<std::uintptr_t> stamp{0};
  std::uint32_t slotBytes = 0;  // kFromHeap for an object from the heap
};
static_assert(sizeof(Header) <= kHeader);

struct Slots {
  char* base = nullptr;
  std::atomic<std::size_t> top{0};  // bytes of the range handed out so far
  std::mutex mutex;                 // handing out and taking back slots
  // Freed slots by size (in kSlotAlign units), linked through their object's first bytes.
  char* freed[kSlotSizes + 1] = {};
  // Objects from the heap once the range is full.
  std::atomic<int> fromHeapCount{0};
  std::shared_mutex fromHeapMutex;
  std::unordered_set<const void*> fromHeap;

  Slots() {
    void* p = mmap(nullptr, kRangeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) base = static_cast<char*>(p);
  }
};

Slots& TheSlots() {
  // Never destroyed, and no heap block: a collision may be released from another
  // static's destructor, and the range stays for stale handles until the process ends.
  alignas(Slots) static unsigned char storage[sizeof(Slots)];
  static Slots* slots = new (storage) Slots;
  return *slots;
}

Header& HeaderOf(const void* object) {
  return *reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(object)) - kHeader);
}

char*& NextFreed(char* slot) { return *reinterpret_cast<char**>(slot + kHeader); }

char* TakeSlot(Slots& s, std::size_t slotBytes) {
  const std::size_t size = slotBytes / kSlotAlign;
  if (size > kSlotSizes) return nullptr;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.freed[size]) {
    char* slot = s.freed[size];
    s.freed[size] = NextFreed(slot);
    return slot;
  }
  const std::size_t top = s.top.load(std::memory_order_relaxed);
  if (!s.base || kRangeBytes - top < slotBytes) return nullptr;
  char* slot = s.base + top;
  new (slot) Header();
  HeaderOf(slot + kHeader).slotBytes = static_cast<std::uint32_t>(slotBytes);
  // Published after its header: a reader that sees the slot in range reads a stamp.
  s.top.store(top + slotBytes, std::memory_order_release);
  return slot;
}

}  // namespace

void* Allocate(std::size_t bytes) {
  Slots& s = TheSlots();
  const std::size_t slotBytes = (bytes + kHeader + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
  if (char* slot = TakeSlot(s, slotBytes)) return slot + kHeader;
  char* block = static_cast<char*>(::operator new(bytes + kHeader, std::align_val_t(kHeader)));
  new (block) Header();
  HeaderOf(block + kHeader).slotBytes = kFromHeap;
  return block + kHeader;
}

void Free(void* object) noexcept {
  if (!object) return;
  Header& h = HeaderOf(object);
  h.stamp.store(0, std::memory_order_release);
  if (h.slotBytes == kFromHeap) {
    h.~Header();
    ::operator delete(&h, std::align_val_t(kHeader));
    return;
  }
  Slots& s = TheSlots();
  char* slot = static_cast<char*>(object) - kHeader;
  const std::size_t size = h.slotBytes / kSlotAlign;
  std::lock_guard<std::mutex> lock(s.mutex);
  NextFreed(slot) = s.freed[size];
  s.freed[size] = slot;
}

void MarkLive(const void* object) {
  Header& h = HeaderOf(object);
  if (h.slotBytes == kFromHeap) {
    Slots& s = TheSlots();
    std::unique_lock<std::shared_mutex> lock(s.fromHeapMutex);
    s.fromHeap.insert(object);
    s.fromHeapCount.fetch_add(1, std::memory_order_release);
  }
  h.stamp.store(reinterpret_cast<std::uintptr_t>(object) ^ kLiveKey, std::memory_order_release);
}

void MarkDead(const void* object) {
  Header& h = HeaderOf(object);
  h.stamp.store(0, std::memory_order_release);
  if (h.slotBytes == kFromHeap) {
    Slots& s = TheSlots();
    std::unique_lock<std::shared_mutex> lock(s.fromHeapMutex);
    s.fromHeap.erase(object);
    s.fromHeapCount.fetch_sub(1, std::memory_order_release);
  }
}

bool IsLive(const void* handle) {
  if (!handle) return false;
  Slots& s = TheSlots();
  const char* p = static_cast<const char*>(handle);
  if (s.base && p >= s.base && p < s.base + kRangeBytes) {
    const std::size_t at = static_cast<std::size_t>(p - s.base);
    if (at % kSlotAlign != kHeader || at >= s.top.load(std::memory_order_acquire)) return false;
    return HeaderOf(p).stamp.load(std::memory_order_acquire) == (reinterpret_cast<std::uintptr_t>(p) ^ kLiveKey);
  }
  if (s.fromHeapCount.load(std::memory_order_acquire) == 0) return false;
  std::shared_lock<std::shared_mutex> lock(s.fromHeapMutex);
  return s.fromHeap.count(handle) != 0;
}

}  // namespace gh::phys::collision_slots
