#include "assets/file_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/filesystem.h"
#include "platform/stream_factory.h"

namespace gh {

namespace {
constexpr int64_t kLargestBlockRead = int64_t{64} << 20;
}

void FileBytes::Allocate(size_t n) {
  data = PageBlock(n);
  size = 0;
}

void FileBytes::Reserve(size_t n) {
  if (n > data.Size()) Allocate(n);
  size = 0;
}

void FileBytes::Release() {
  data = PageBlock();
  mapped.Close();
  size = 0;
}

void FileBytes::Append(const char* p, size_t n) {
  if (size + n > data.Size()) {
    const size_t grown = std::max(data.Size() * 2, size + n);
    PageBlock block(grown);
    if (size) std::memcpy(block.get(), data.get(), size);
    data = std::move(block);
  }
  std::memcpy(data.get() + size, p, n);
  size += n;
}

bool ReadWholeFile(const std::string& path, FileBytes& bytes, std::string& error, WholeFileRead how,
                   FormatExtent extent) {
  error.clear();
  bytes.size = 0;
  std::string protocol, rest;
  // A large file is mapped instead, so that a reader that refuses it on its header reads
  // no more of it.
  if (how == WholeFileRead::kIntoBlock && FileSize(path) > kLargestBlockRead) how = WholeFileRead::kMapped;
  if (how == WholeFileRead::kMapped && !SplitProtocol(path, protocol, rest) && bytes.mapped.Open(path)) {
    bytes.size = bytes.mapped.size();
    return true;
  }
  if (how == WholeFileRead::kIntoBlock && !SplitProtocol(path, protocol, rest) &&
      ReadFileIntoBlock(path, bytes.data, bytes.size))
    return true;
  Ref<TStream> stream = ReadStream(path);
  if (!stream) return false;
  try {
    // Read in one go when the stream knows its size; a stream of unknown size (or one
    // that has more than it said) is read in steps.
    const int64_t size = stream->Size();
    if (size > 0 && stream->Pos() == 0 && !extent) {
      bytes.Reserve(size_t(size));
      bytes.size = size_t(stream->Read(bytes.data.get(), size));
    }
    // With an extent the bytes come in steps, and the format is asked each time they
    // have doubled: the reads stop where its data ends. Room for a stated size is made
    // at once, up to what a block read would take.
    if (size > 0 && extent) bytes.Reserve(size_t(std::min(size, kLargestBlockRead)));
    char chunk[65536];
    int64_t most = -1;
    size_t askAt = sizeof chunk;
    for (;;) {
      int64_t want = int64_t(sizeof chunk);
      if (most >= 0) want = std::min(want, most - int64_t(bytes.size));
      const int64_t n = want > 0 ? stream->Read(chunk, want) : 0;
      if (n <= 0) break;
      bytes.Append(chunk, size_t(n));
      if (extent && most < 0 && bytes.size >= askAt) {
        most = extent(bytes.begin(), bytes.size);
        askAt *= 2;
        if (most >= 0 && bytes.size > size_t(most)) bytes.size = size_t(most);
      }
    }
  } catch (const EngineError& e) {
    stream->Close();
    error = e.Message();
    return false;
  }
  stream->Close();
  return true;
}

int TFileBytesStream::Close() {
  bytes_.Release();
  data_ = nullptr;
  size_ = pos_ = 0;
  return 0;
}

Ref<TFileBytesStream> TFileBytesStream::Open(const std::string& path, std::string& error, FormatExtent extent) {
  Ref<TFileBytesStream> s = New<TFileBytesStream>();
  if (!ReadWholeFile(path, s->bytes_, error, WholeFileRead::kMapped, extent)) return nullptr;
  s->data_ = const_cast<unsigned char*>(s->bytes_.begin());
  s->size_ = static_cast<int64_t>(s->bytes_.size);
  s->pos_ = 0;
  s->readable_ = true;
  s->writeable_ = false;
  return s;
}

}  // namespace gh
