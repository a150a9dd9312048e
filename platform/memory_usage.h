#pragma once
// How much memory the program holds: the bytes the C library's allocator has handed
// out and not taken back (what "Mem Usage" of the renderer's statistics shows).
#include <cstdint>

namespace gh {

int64_t AllocatedBytes();

}  // namespace gh
