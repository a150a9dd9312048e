/*
 * Implements PageBlock as a move-only owner of an anonymous private mapping, which is unmapped
 * when the block is destroyed or replaced. ReadFileIntoBlock fills such a block with plain reads
 * from a regular file and maps a new block only when the file is larger than the current one.
 */
#include "platform/page_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/filesystem.h"

namespace gh {

PageBlock::PageBlock(size_t bytes) {
  // A zero size leaves the block empty (null data, size 0), because mmap refuses a zero length.
  if (bytes == 0) return;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  bytes_ = bytes;
}

PageBlock::~PageBlock() {
  if (data_) munmap(data_, bytes_);
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  // The self check matters: without it, moving a block into itself would unmap the mapping it is
  // about to keep.
  if (this != &other) {
    if (data_) munmap(data_, bytes_);
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool ReadFileIntoBlock(const std::string& path, PageBlock& block, size_t& size) {
  size = 0;
  std::string actual;
  int64_t fileSize = 0;
  if (!ResolveExistingPath(path, actual)) return false;
  const int fd = OpenRegularFile(actual, false, fileSize);
  if (fd < 0) return false;
  const size_t want = size_t(fileSize);
  try {
    // The new block is mapped before the old one is unmapped. If mmap throws, the file is closed,
    // the old block is kept and the exception passes on. A 10 KB file read into a 16 KB block
    // reuses that block.
    if (want > block.Size()) block = PageBlock(want);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Plain reads straight into the block: no stream buffer in between.
  while (size < want) {
    const ssize_t n = ::read(fd, block.get() + size, want - size);
    // An interrupted read is retried. An early end (0) or another error stops the loop, and size
    // keeps the bytes already read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += size_t(n);
  }
  ::close(fd);
  // Returns true even after a short read; size is then below the file's length.
  return true;
}

}  // namespace gh
