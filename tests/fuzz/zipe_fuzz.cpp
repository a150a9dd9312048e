// The zip engine over an archive: its own scan of the central directory (the entry
// list and lookups), ExtractFile with and without the password, and "zipe" entry
// streams read, sought back and read again. Seed passwords are "secret".
#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "zip/password_path_stream.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModules();
  fuzz::MemoryFile archive("fuzz.zip", data, size);
  Ref<ZipReader> reader = New<ZipReader>();
  if (!reader->OpenZip(archive.Url())) return 0;
  std::vector<std::string> names{"a.txt"};
  for (int i = 0; i < reader->getFileCount(); ++i) {
    SZipFileEntry* entry = reader->getFileInfo(i);
    if (reader->getFileInfoByName(entry->simpleFileName) == nullptr)
      fuzz::Fail("a listed entry is not found by name");
    if (names.size() < 8) names.push_back(entry->zipFileName);
  }
  for (const std::string& name : names) {
    for (const char* password : {"", "secret"}) {
      Ref<ZipRamStream> extracted = reader->ExtractFile(name, 0, password);
      if (extracted && extracted->Size() != int64_t(extracted->_data.size())) fuzz::Fail("extracted size");
      fuzz::Rejecting([&] {
        Ref<TZipEStream> s = TZipEStream::Create(archive.Url(), name, 0, password);
        if (!s) return;
        unsigned char buffer[700];
        int64_t total = 0;
        for (int n; total < (1 << 22) && (n = int(s->Read(buffer, sizeof buffer))) > 0;) total += n;
        s->Seek(total / 2);
        s->Read(buffer, sizeof buffer);
        s->Close();
      });
    }
  }
  reader->CloseZip();
  return 0;
}
