#include "platform/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/stream_factory.h"

namespace gh {

TBufferedStream::TBufferedStream(Ref<TStream> inner, int bufferSize)
    : innerStream(std::move(inner)), buf_(size_t(std::max(bufferSize, 1024))) {
  int64_t length = int64_t(buf_.size());
  bias1_ = 2 * (length / 3);
  bias2_ = length / 3;
  // The empty buffer sits at the inner position, where the inner stream is: a later
  // seek before it must reposition the inner stream, not read on from there.
  pos_ = start_ = end_ = innerPos_ = std::max<int64_t>(innerStream->Pos(), 0);
}

int64_t TBufferedStream::Fill(int64_t from) {
  start_ = end_ = from;
  if (!InnerAt(from)) return 0;  // nothing buffered: a later read tries again
  int64_t n = std::max<int64_t>(innerStream->Read(buf_.data(), int64_t(buf_.size())), 0);
  innerPos_ += n;
  end_ = start_ + n;
  return n;
}

bool TBufferedStream::InnerAt(int64_t position) {
  // A short read or a seek that stopped early leaves the inner stream elsewhere than
  // the window's end: it is moved before it is read, never read on from where it is.
  if (innerPos_ != position) innerPos_ = innerStream->Seek(position);
  return innerPos_ == position;
}

int64_t TBufferedStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  const int64_t length = int64_t(buf_.size());
  const int64_t first = pos_;
  for (;;) {
    int64_t buffered = end_ - pos_;
    if (pos_ >= start_ && buffered >= count) {
      std::memcpy(out, buf_.data() + (pos_ - start_), size_t(count));
      pos_ += count;
      break;
    }
    if (pos_ >= start_ && buffered > 0) {
      std::memcpy(out, buf_.data() + (pos_ - start_), size_t(buffered));
      out += buffered;
      pos_ += buffered;
      count -= buffered;
      start_ = end_;
    }
    if (count < length) {
      int64_t n = Fill(pos_);
      int64_t take = std::min(count, n);
      if (take > 0) std::memcpy(out, buf_.data(), size_t(take));
      pos_ += take;
      break;
    }
    if (!InnerAt(pos_)) break;
    int64_t n = std::max<int64_t>(innerStream->Read(out, length), 0);
    innerPos_ += n;
    pos_ += n;
    start_ = end_ = pos_;
    count -= n;
    out += n;
    if (n != length) break;
  }
  return pos_ - first;
}

int64_t TBufferedStream::Seek(int64_t position) {
  if (position < 0) position = 0;
  pos_ = position;
  if (position < start_) {
    Fill(std::max<int64_t>(position - bias1_, 0));
  } else if (position > end_) {
    Fill(std::max<int64_t>(position - bias2_, 0));
  }
  return pos_;
}

int64_t TBufferedStream::Write(const void*, int64_t) { RuntimeError("Stream is not writeable"); }

Ref<TStream> WrapInBufferedStream(const Ref<TStream>& source, int size) {
  if (!source || DownCast<TBufferedStream>(source.get())) return source;
  return New<TBufferedStream>(source, size);
}

Ref<TStream> WrapInBufferedStream(const std::string& path, int size) {
  return WrapInBufferedStream(ReadStream(path), size);
}

namespace {

class TBufferedStreamFactory : public TStreamFactory {
  GH_OBJECT(TBufferedStreamFactory, TStreamFactory)

public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool,
                            bool writeable) override {
    if (protocol != "buf" || writeable) return nullptr;
    return WrapInBufferedStream(ReadStream(path), 4096);
  }
};

}  // namespace

int InitBufferedStreamModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  RegisterStreamFactory(New<TBufferedStreamFactory>());
  return 0;
}

}  // namespace gh
