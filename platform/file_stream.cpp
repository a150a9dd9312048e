/*
 * Opens files through the case-insensitive resolver as fully buffered C streams, and keeps the
 * position and size itself rather than asking the stream. Switching between reading and writing
 * goes through a seek, and write failures are remembered so that Flush and Close report them.
 */
#include "platform/file_stream.h"

#include <unistd.h>

#include "platform/filesystem.h"

namespace gh {

namespace {
constexpr size_t kFileBufferSize = size_t{64} * 1024;
}

// The qualified call runs this class's own Close, not an override, since the destructor runs after
// any derived part is gone.
TFileStream::~TFileStream() { TFileStream::Close(); }

Ref<TFileStream> TFileStream::Open(const std::string& path, bool readable, bool writeable) {
  if (!readable && !writeable) return nullptr;
  std::string actual;
  std::FILE* f = nullptr;
  int64_t size = 0;
  if (writeable && !readable) {
    actual = ResolvePathForCreate(path);
    const int fd = CreateRegularFile(actual);
    if (fd < 0) return nullptr;
    f = fdopen(fd, "wb");
    if (!f) {
      ::close(fd);
      return nullptr;
    }
  } else {
    if (!ResolveExistingPath(path, actual)) return nullptr;
    const int fd = OpenRegularFile(actual, writeable, size);
    if (fd < 0) return nullptr;
    f = fdopen(fd, writeable ? "r+b" : "rb");
    if (!f) {
      ::close(fd);
      return nullptr;
    }
  }
  // Set before any read or write, the only time setvbuf may be called on a stream.
  std::setvbuf(f, nullptr, _IOFBF, kFileBufferSize);
  Ref<TFileStream> s = New<TFileStream>();
  s->file_ = f;
  s->path_ = actual;
  s->size_ = size;
  s->readable_ = readable;
  s->writeable_ = writeable;
  return s;
}

int TFileStream::Eof() { return !file_ || pos_ >= size_ ? 1 : 0; }

bool TFileStream::Reposition() {
  // C streams need a seek between a read and a write.
  return fseeko(file_, static_cast<off_t>(pos_), SEEK_SET) == 0;
}

int64_t TFileStream::Seek(int64_t position) {
  if (!file_) return pos_;
  if (position < 0) position = 0;
  if (!writeable_ && position > size_) position = size_;
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0) pos_ = position;
  last_ = LastOp::kNone;
  return pos_;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (!file_ || !readable_ || count <= 0) return 0;
  // Switching from writing to reading needs a seek back to pos_ in between; if that seek fails
  // nothing is read.
  if (last_ == LastOp::kWrite && !Reposition()) return 0;
  last_ = LastOp::kRead;
  size_t n = fread_unlocked(buffer, 1, static_cast<size_t>(count), file_);
  pos_ += int64_t(n);
  return int64_t(n);
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (!file_ || !writeable_ || count <= 0) return 0;
  if (last_ == LastOp::kRead && !Reposition()) return 0;
  last_ = LastOp::kWrite;
  size_t n = fwrite_unlocked(buffer, 1, static_cast<size_t>(count), file_);
  pos_ += int64_t(n);
  // Writes past the end grow the size, so Eof and a read-only Seek limit see the new length.
  if (pos_ > size_) size_ = pos_;
  return int64_t(n);
}

int TFileStream::Flush() {
  if (file_ && std::fflush(file_) != 0) writeFailed_ = true;
  return writeable_ && WriteFailed() ? -1 : 0;
}

int TFileStream::Close() {
  if (file_) {
    // Takes the error flag before fclose, which flushes pending bytes and may fail too; either
    // failure marks a writable stream's writes as failed.
    const bool failedBefore = std::ferror(file_) != 0;
    const bool closeFailed = std::fclose(file_) != 0;
    if (writeable_ && (failedBefore || closeFailed)) writeFailed_ = true;
    file_ = nullptr;
  }
  return writeable_ && writeFailed_ ? -1 : 0;
}

}  // namespace gh
