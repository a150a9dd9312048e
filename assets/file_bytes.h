#pragma once
// A whole file's bytes in memory, for readers that seek about in a file or hand large
// blocks on: a plain file is mapped (no copy out of the page cache) or read into a block
// its reader keeps, anything else (an archive entry, a protocol path) is read from its
// stream once, since seeking back in a compressed entry would inflate it again from its
// start.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/mapped_file.h"
#include "platform/memory_stream.h"
#include "platform/page_block.h"

namespace gh {

struct FileBytes {
  MappedFile mapped;
  PageBlock data;  // its Size() is the capacity
  size_t size = 0;

  // Not zero-filled: files can be large.
  void Allocate(size_t n);
  // Room for n bytes, in the block already held when it is large enough; size 0.
  void Reserve(size_t n);
  // Gives the block back (a block kept between reads that grew too large to keep) and
  // unmaps a mapped file.
  void Release();
  void Append(const char* p, size_t n);
  const uint8_t* begin() const {
    return mapped.data() ? mapped.data() : reinterpret_cast<const uint8_t*>(data.get());
  }
};

// How a plain file reaches memory: mapped, or copied into the block `bytes` already
// holds (grown when too small), which a caller keeps from one read to the next where
// that costs less than mapping (reading a few MB into pages already faulted in beats
// mapping them and unmapping, which flushes the TLB of every core the process ran on);
// a file above 64 MiB is mapped either way, and read only as far as its reader goes.
enum class WholeFileRead { kMapped, kIntoBlock };

// How many bytes of a file its format can use, found from its first `size` bytes: -1
// while they do not tell yet. A reader gives it so that what follows its data (a file
// padded with gigabytes of zeros) is never read.
using FormatExtent = int64_t (*)(const uint8_t* data, size_t size);

// Reads the file at path into bytes. False when it cannot be opened, and false with
// `error` set to the stream's message when reading it fails part way. A file that cannot
// be mapped (the address space is too small for it) or is no plain file is read from its
// stream, no further than `extent` says when one is given.
bool ReadWholeFile(const std::string& path, FileBytes& bytes, std::string& error,
                   WholeFileRead how = WholeFileRead::kMapped, FormatExtent extent = nullptr);

// A read-only stream over a whole file held in memory, which it owns.
class TFileBytesStream : public TRamStream {
  GH_OBJECT(TFileBytesStream, TRamStream)

public:
  // Null when the file cannot be opened or read (error says why when it was read part way).
  static Ref<TFileBytesStream> Open(const std::string& path, std::string& error, FormatExtent extent = nullptr);
  const uint8_t* Bytes() const { return data_; }
  // Lets go of the file's bytes at once (the stream reads as empty afterwards), not when
  // the last reference is collected: a reader done with a large file frees it here.
  int Close() override;

private:
  FileBytes bytes_;
};

}  // namespace gh
