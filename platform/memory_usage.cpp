#include "platform/memory_usage.h"

#include <malloc.h>

#include <cstddef>

// Under the address sanitizer its allocator holds the heap and mallinfo2 sees none of it.
// The sanitizer's own name, hence reserved. NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace gh {

int64_t AllocatedBytes() {
  if (__sanitizer_get_current_allocated_bytes) return int64_t(__sanitizer_get_current_allocated_bytes());
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

}  // namespace gh
