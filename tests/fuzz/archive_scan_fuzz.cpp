// The abstract file system's scan of a "pak" archive: the input is written as a pak
// file in a folder of its own, the folder registered, and every name of the archive's
// entry list looked up and opened through "abstract::".
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/abstract_file_system.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "support/fuzz_support.h"
#include "zip/archive.h"

using namespace gh;

namespace {

// A folder of this process in memory-backed storage, removed at exit (the name is
// never destroyed, so the exit handler can still read it).
const std::string& ScanFolder() {
  static const std::string* folder = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                                                     : std::filesystem::temp_directory_path();
    auto* dir = new std::string((base / ("gh-archive-scan-" + std::to_string(getpid()))).string());
    std::filesystem::create_directories(*dir);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScanFolder(), ignored);
    });
    return dir;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModules();
  const std::string pak = ScanFolder() + "/data.pak";
  {
    std::ofstream out(pak, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  ClearAbstractPaths();
  RegisterAbstractPath(ScanFolder());
  if (AbstractPath("abstract::data.pak").empty()) fuzz::Fail("the pak file itself is not registered");
  Ref<ZipReader> reader = New<ZipReader>();
  if (reader->OpenZip(pak)) {
    for (int i = 0; i < reader->getFileCount() && i < 8; ++i) {
      std::string name = StripDir(reader->getFileInfo(i)->zipFileName);
      if (ExtractExt(name).empty()) continue;
      fuzz::Rejecting([&] {
        Ref<TStream> s = ReadStream("abstract::" + name);
        if (!s) return;
        unsigned char buffer[512];
        for (int n = 0; n < 64 && s->Read(buffer, sizeof buffer) > 0; ++n) {
        }
        s->Close();
      });
    }
  }
  reader->CloseZip();
  ClearAbstractPaths();
  GCCollect();
  return 0;
}
