#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filesystem.h"

namespace gh {

MappedFile::~MappedFile() {
  if (data_) munmap(data_, size_);
}

bool MappedFile::Open(const std::string& path) {
  std::string actual;
  if (!ResolveExistingPath(path, actual)) return false;
  const int fd = ::open(actual.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_size > 0) {
    // Populated at once: the reader goes through every byte anyway.
    void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ok = p != MAP_FAILED;
    if (ok) {
      data_ = static_cast<uint8_t*>(p);
      size_ = size_t(st.st_size);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace gh
