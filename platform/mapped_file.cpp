#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/filesystem.h"

namespace gh {

namespace {
constexpr int64_t kPopulatedSize = int64_t{64} << 20;
}

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool MappedFile::Open(const std::string& path) {
  std::string actual;
  int64_t size = 0;
  if (!ResolveExistingPath(path, actual)) return false;
  const int fd = OpenRegularFile(actual, false, size);
  if (fd < 0) return false;
  bool ok = true;
  if (size > 0) {
    // An asset's reader goes through every byte, so it is faulted in at once; a larger
    // file is left to fault in as it is read, so that a reader that refuses it on its
    // header reads no more of it.
    const int populate = size <= kPopulatedSize ? MAP_POPULATE : 0;
    void* p = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | populate, fd, 0);
    ok = p != MAP_FAILED;
    if (ok) {
      data_ = static_cast<uint8_t*>(p);
      size_ = size_t(size);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace gh
