// The stream wrappers opened by protocol: the first byte picks one of the text line
// encodings or byte orders, the rest is the stream's content. Text is read line by
// line to its end; typed values are read in an order drawn from the second byte until
// the data runs out. Every read must make progress.
#include <string>

#include "platform/stream_factory.h"
#include "platform/stream_wrappers.h"
#include "support/fuzz_support.h"

using namespace gh;

namespace {

const char* const kProtocols[] = {"latin1", "utf8", "utf16le", "utf16be", "bigendian", "littleendian"};

void ReadLines(TStream* s) {
  while (!s->Eof()) {
    int64_t before = s->Pos();
    std::string line = s->ReadLine();
    if (line.find('\n') != std::string::npos || line.find('\0') != std::string::npos) fuzz::Fail("line break kept");
    if (s->Pos() <= before) fuzz::Fail("a line read made no progress");
  }
  if (s->ReadLine() != "") fuzz::Fail("a line after the end");
}

void ReadValues(TStream* s, uint8_t order) {
  for (unsigned i = 0; !s->Eof(); ++i) {
    int64_t before = s->Pos();
    switch ((order >> (i % 4 * 2)) & 3) {
      case 0: s->ReadShort(); break;
      case 1: s->ReadInt(); break;
      case 2: s->ReadDouble(); break;
      default:
        s->ReadFloat();
        s->ReadLong();
        break;
    }
    if (s->Pos() <= before) fuzz::Fail("a typed read made no progress");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Choices choices(data, size);
  const std::string protocol = kProtocols[choices.Byte() % 6];
  const uint8_t order = choices.Byte();
  fuzz::MemoryFile file("fuzz.bin", choices.Rest(), choices.RestSize());
  Ref<TStream> s = ReadStream(protocol + "::" + file.Url());
  if (!s) fuzz::Fail("the wrapper does not open");
  if (protocol == "bigendian" || protocol == "littleendian") {
    fuzz::Rejecting([&] { ReadValues(s.get(), order); });
  } else {
    ReadLines(s.get());
  }
  s->Close();
  return 0;
}
