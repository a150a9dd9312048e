// Shape files: the record (the int 220 and the library's serialized collision) read
// from the input. A shape that loads must save, and what it saves must load again.
#include "physics/shape.h"
#include "platform/memory_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::StartPhysicsLibrary()) fuzz::Fail("the physics library does not load");
  fuzz::Rejecting([&] {
    Ref<TStream> in = TRamStream::Create(const_cast<uint8_t*>(data), int64_t(size), true, false);
    Ref<TShape> shape = TShape::Load(in.get());
    if (!shape || !shape->newtonCollision) return;
    Ref<TBankStream> saved = TBankStream::Create(nullptr);
    if (shape->Save(saved.get()) != 1) fuzz::Fail("a loaded shape does not save");
    saved->Seek(0);
    Ref<TShape> again = TShape::Load(saved.get());
    if (!again || !again->newtonCollision) fuzz::Fail("a saved shape does not load back");
  });
  GCCollect();
  return 0;
}
