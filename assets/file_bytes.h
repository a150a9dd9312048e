#pragma once
// A whole file's bytes in memory, for readers that seek about in a file or hand large
// blocks on: a plain file is mapped (no copy out of the page cache), anything else (an
// archive entry, a protocol path) is read from its stream once, since seeking back in a
// compressed entry would inflate it again from its start.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/mapped_file.h"
#include "platform/memory_stream.h"

namespace gh {

struct FileBytes {
  MappedFile mapped;
  std::unique_ptr<char[]> data;
  size_t size = 0, capacity = 0;

  // Not zero-filled: files can be large.
  void Allocate(size_t n);
  void Append(const char* p, size_t n);
  const uint8_t* begin() const {
    return mapped.data() ? mapped.data() : reinterpret_cast<const uint8_t*>(data.get());
  }
};

// Reads the file at path into bytes. False when it cannot be opened, and false with
// `error` set to the stream's message when reading it fails part way.
bool ReadWholeFile(const std::string& path, FileBytes& bytes, std::string& error);

// A read-only stream over a whole file held in memory, which it owns.
class TFileBytesStream : public TRamStream {
  GH_OBJECT(TFileBytesStream, TRamStream)

public:
  // Null when the file cannot be opened or read (error says why when it was read part way).
  static Ref<TFileBytesStream> Open(const std::string& path, std::string& error);
  const uint8_t* Bytes() const { return data_; }

private:
  FileBytes bytes_;
};

}  // namespace gh
