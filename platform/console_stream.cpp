/*
 * Wraps standard input and output as a stream, and holds the process-wide current standard stream,
 * which is created as a console stream on first use.
 */
#include "platform/console_stream.h"

#include <cstdio>

namespace gh {

namespace {
Ref<TStream>& standardStream() {
  static auto* s = new Ref<TStream>(New<TConsoleStream>());  // lives through exit
  return *s;
}
}  // namespace

int TConsoleStream::Eof() { return std::feof(stdin) ? 1 : 0; }

int64_t TConsoleStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return int64_t(std::fread(buffer, 1, size_t(count), stdin));
}

int64_t TConsoleStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return int64_t(std::fwrite(buffer, 1, size_t(count), stdout));
}

// Always reports success, whatever fflush returns.
int TConsoleStream::Flush() {
  std::fflush(stdout);
  return 0;
}

int TConsoleStream::WriteLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

TStream* StandardIOStream() { return standardStream().get(); }

void SetStandardIOStream(const Ref<TStream>& stream) {
  // Null installs a new console stream, so StandardIOStream never returns null.
  standardStream() = stream ? stream : Ref<TStream>(New<TConsoleStream>());
}

}  // namespace gh
