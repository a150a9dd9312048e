#include "platform/memory_usage.h"

#include <malloc.h>

namespace gh {

int64_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

}  // namespace gh
