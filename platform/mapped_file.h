#pragma once
// A plain file mapped read-only into memory: large files (textures) are read without
// copying them out of the page cache. The path is resolved as every plain path is
// (case-insensitively when the exact name is absent).
#include <cstddef>
#include <cstdint>
#include <string>

namespace gh {

class MappedFile {
public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the file cannot be opened or mapped, or is no regular file. An empty
  // file opens with size 0. One above 64 MiB is read only as far as its reader touches it.
  bool Open(const std::string& path);
  // Unmaps the file (nothing when none is mapped).
  void Close();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace gh
