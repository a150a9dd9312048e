#pragma once
// The console: standard input and output as a stream, and the replaceable standard
// stream that every printed line goes through (the log installs itself there).
#include "platform/stream.h"

namespace gh {

class TConsoleStream : public TStream {
  GH_OBJECT(TConsoleStream, TStream)

public:
  int Eof() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int Flush() override;
  // The text and a line feed.
  int WriteLine(const std::string& text) override;
};

// The current standard stream (a console stream until something replaces it).
TStream* StandardIOStream();
void SetStandardIOStream(const Ref<TStream>& stream);

}  // namespace gh
