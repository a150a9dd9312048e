// "zip::" entry streams over an archive: every listed entry (and a fixed name) is read
// through the buffered entry stream in uneven pieces, sought back and read again, and
// read whole as a script file is. Encrypted entries of the seeds use the password
// "secret".
#include <string>
#include <vector>

#include "platform/stream_factory.h"
#include "support/fuzz_support.h"
#include "zip/archive.h"
#include "zip/entry_stream.h"

using namespace gh;

namespace {

void ReadEntry(const std::string& url) {
  fuzz::Rejecting([&] {
    Ref<TStream> s = ReadStream(url);
    if (!s) return;
    std::vector<unsigned char> buffer(10000);
    const int64_t pieces[] = {1, 7, 4096, 10000, 3};
    int64_t first = -1;
    for (int i = 0; i < 64; ++i) {
      int64_t n = s->Read(buffer.data(), pieces[i % 5]);
      if (n <= 0) break;
      if (first < 0) first = buffer[0];
    }
    if (s->Seek(0) != 0) fuzz::Fail("seek back to the start");
    if (s->Read(buffer.data(), 1) == 1 && first >= 0 && buffer[0] != first)
      fuzz::Fail("first byte read again differs");
    s->Seek(s->Size() / 2);
    s->Read(buffer.data(), 100);
    s->Close();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModules();
  fuzz::MemoryFile archive("fuzz.zip", data, size);
  static const bool password = (TZipStream::SetPassword(archive.Url(), "secret"), true);
  (void)password;
  std::vector<std::string> names{"a.txt"};
  Ref<ZipReader> reader = New<ZipReader>();
  if (reader->OpenZip(archive.Url())) {
    for (int i = 0; i < reader->getFileCount() && names.size() < 8; ++i)
      names.push_back(reader->getFileInfo(i)->zipFileName);
  }
  reader->CloseZip();
  for (const std::string& name : names) {
    ReadEntry("zip::" + archive.Url() + "//" + name);
    std::string bytes;
    fuzz::Rejecting([&] { LoadStreamBytes("zip::" + archive.Url() + "//" + name, bytes); });
  }
  ReadEntry("zip?::" + archive.Url() + "//missing.txt");
  return 0;
}
