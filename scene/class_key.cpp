#include "scene/class_key.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/engine_error.h"

namespace gh {
namespace {

struct ClassKeyTable {
  std::mutex mutex;  // held while a name is added
  std::array<std::atomic<const char*>, 256> names{};
  std::atomic<int> count{1};  // number 0 is no name
};

ClassKeyTable& Table() {
  static ClassKeyTable table;
  return table;
}

}  // namespace

uint8_t ClassKeyNumber(const char* name) {
  ClassKeyTable& table = Table();
  // Every entity made asks: the literal met before is found by its address, unlocked.
  const int known = table.count.load(std::memory_order_acquire);
  for (int i = 1; i < known; ++i)
    if (table.names[size_t(i)].load(std::memory_order_relaxed) == name) return uint8_t(i);
  std::lock_guard lock(table.mutex);
  const int count = table.count.load(std::memory_order_relaxed);
  for (int i = 1; i < count; ++i)
    if (std::strcmp(table.names[size_t(i)].load(std::memory_order_relaxed), name) == 0) return uint8_t(i);
  if (count == int(table.names.size())) RuntimeError("Too many entity class names.");
  table.names[size_t(count)].store(name, std::memory_order_relaxed);
  table.count.store(count + 1, std::memory_order_release);
  return uint8_t(count);
}

const char* ClassKeyName(uint8_t number) {
  if (number == 0) return "";
  return Table().names[number].load(std::memory_order_acquire);
}

}  // namespace gh
