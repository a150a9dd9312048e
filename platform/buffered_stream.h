#pragma once
// A read-only buffer in front of another stream, so that small typed reads do not
// each reach a slow inner stream (a zip entry). Reads of a buffer's length or more go
// straight to the caller. Also served on its own as the "buf::" protocol.
#include <string>
#include <vector>

#include "platform/stream.h"

namespace gh {

class TBufferedStream : public TStream {
  GH_OBJECT(TBufferedStream, TStream)

public:
  TBufferedStream() = default;
  TBufferedStream(Ref<TStream> inner, int bufferSize);

  int Eof() override { return pos_ >= Size() ? 1 : 0; }
  int64_t Pos() override { return pos_; }
  int64_t Size() override { return innerStream->Size(); }
  // A backward seek out of the buffer loads a window holding about two thirds of a
  // buffer before the position, a forward one about a third.
  int64_t Seek(int64_t position) override;
  int64_t Read(void* buffer, int64_t count) override;
  // Raises the runtime error "Stream is not writeable".
  int64_t Write(const void* buffer, int64_t count) override;
  int Flush() override { return innerStream->Flush(); }
  int Close() override { return innerStream->Close(); }

  Ref<TStream> innerStream;

private:
  // Loads the buffer with the inner bytes from `from` on; returns how many came.
  int64_t Fill(int64_t from);
  // Moves the inner stream to position unless it is there; false when it cannot.
  bool InnerAt(int64_t position);

  int64_t pos_ = 0;       // the reader's position
  int64_t start_ = 0;     // inner position of the first buffered byte
  int64_t end_ = 0;       // inner position just after the last buffered byte
  int64_t innerPos_ = 0;  // where the inner stream is
  std::vector<unsigned char> buf_;
  int64_t bias1_ = 0;  // two thirds of the buffer
  int64_t bias2_ = 0;  // one third
};

// Wraps a stream in a TBufferedStream with a buffer of max(size, 1024) bytes. A
// buffered stream or Null is returned as it is.
Ref<TStream> WrapInBufferedStream(const Ref<TStream>& source, int size);
// The same for a path, opened for reading first.
Ref<TStream> WrapInBufferedStream(const std::string& path, int size);

// Module start-up (once): registers the "buf" protocol.
int InitBufferedStreamModule();

}  // namespace gh
