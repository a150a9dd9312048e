#pragma once
// A block of memory taken from the system in whole pages, outside the heap: a large
// block kept from one use to the next, or let go, does not move the heap's bounds, whose
// growing and trimming would fault in fresh pages for the allocations made around it.
#include <cstddef>
#include <string>

namespace gh {

class PageBlock {
public:
  PageBlock() = default;
  // Not zero-filled beyond what the system gives; throws std::bad_alloc when refused.
  explicit PageBlock(size_t bytes);
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  char* get() const { return data_; }
  size_t Size() const { return bytes_; }

private:
  char* data_ = nullptr;
  size_t bytes_ = 0;
};

// Reads the whole plain file at path (resolved as every plain path is) into block,
// which is replaced by a larger one only when the file does not fit; size gets the bytes
// read (fewer than the file's when a read fails part way). False when the path is no
// regular file that can be opened.
bool ReadFileIntoBlock(const std::string& path, PageBlock& block, size_t& size);

}  // namespace gh
