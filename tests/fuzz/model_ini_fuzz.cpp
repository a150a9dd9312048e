// Model ".ini" key files read from the input. Every key read is lower case, trimmed and
// free of double quotes; "class" is never one of them. A file past the size limit gives
// none.
#include <map>

#include "assets/model_reference.h"
#include "platform/memory_stream.h"
#include "platform/text.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<TStream> in = TRamStream::Create(const_cast<uint8_t*>(data), int64_t(size), true, false);
  std::map<std::string, std::string> keys;
  if (!ReadModelKeys(in.get(), keys) && (size <= kMaxModelKeyFile || !keys.empty()))
    fuzz::Fail("a file within the limit refused, or one past it gave keys");
  for (const auto& [key, value] : keys) {
    if (key == "class") fuzz::Fail("the class key was read");
    if (key != ToLower(key) || key != Trim(key) || value != Trim(value)) fuzz::Fail("a key or value is not trimmed");
    if (key.find('"') != std::string::npos || value.find('"') != std::string::npos) fuzz::Fail("a quote was kept");
    if (value.find('=') != std::string::npos) fuzz::Fail("a value holds an equals sign");
  }
  GCCollect();
  return 0;
}
