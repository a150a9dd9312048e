// Binary surface records read from the input. A record is loaded whole or refused: a
// surface that loads is consistent, saves, and saves back to the same bytes once loaded
// again.
#include <cstring>

#include "assets/surface.h"
#include "foundation/log.h"
#include "platform/memory_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetLogMode(0);  // every refusal is a warning
    return fuzz::StartPhysicsLibrary();
  }();
  if (!started) fuzz::Fail("the physics library does not load");
  Ref<TStream> in = TRamStream::Create(const_cast<uint8_t*>(data), int64_t(size), true, false);
  // Refusals are warnings, never errors: nothing may escape Load.
  Ref<TSurface> surface = TSurface::Load(in.get(), nullptr);
  if (surface) {
    if (surface->Check() != 1) fuzz::Fail("a loaded surface is inconsistent");
    Ref<TBankStream> saved = TBankStream::Create(nullptr);
    if (surface->Save(saved.get()) != 1) fuzz::Fail("a loaded surface does not save");
    saved->Seek(0);
    Ref<TSurface> again = TSurface::Load(saved.get(), nullptr);
    if (!again) fuzz::Fail("a saved surface does not load back");
    Ref<TBankStream> twice = TBankStream::Create(nullptr);
    again->Save(twice.get());
    TBank* a = saved->Bank();
    TBank* b = twice->Bank();
    if (a->Size() != b->Size() || std::memcmp(a->Buf(), b->Buf(), size_t(a->Size())) != 0)
      fuzz::Fail("a surface saves differently once loaded again");
  }
  surface = nullptr;
  GCCollect();
  return 0;
}
