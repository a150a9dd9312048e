#pragma once
// A stream over a file on disk.
#include <cstdio>
#include <string>

#include "platform/stream.h"

namespace gh {

class TFileStream : public TStream {
  GH_OBJECT(TFileStream, TStream)

public:
  TFileStream() = default;
  ~TFileStream() override;

  // Opens a file with case-insensitive path resolution. Reading only or reading and
  // writing need an existing file and keep its bytes; writing only creates or
  // truncates it. Folders do not open. Null on failure.
  static Ref<TFileStream> Open(const std::string& path, bool readable, bool writeable);

  int Eof() override;
  int64_t Pos() override { return pos_; }
  int64_t Size() override { return size_; }
  // Read-only streams stop at the end; writable ones may move past it (a later write
  // fills the gap with zeros).
  int64_t Seek(int64_t position) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Both give -1 once a write of a writable stream has failed (bytes that never reached
  // the file), else 0.
  int Flush() override;
  int Close() override;
  // Whether a write failed, including one that a flush of buffered bytes (Flush, Close)
  // found: writers that must know all bytes arrived flush, then ask.
  bool WriteFailed() const { return writeFailed_ || (file_ && std::ferror(file_)); }

  const std::string& Path() const { return path_; }

private:
  enum class LastOp { kNone, kRead, kWrite };
  bool Reposition();

  std::FILE* file_ = nullptr;
  std::string path_;
  int64_t pos_ = 0;
  int64_t size_ = 0;
  bool readable_ = false;
  bool writeable_ = false;
  LastOp last_ = LastOp::kNone;
  bool writeFailed_ = false;
};

}  // namespace gh
