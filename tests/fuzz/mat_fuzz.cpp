// The ".mat" reader over the input as a file: every line form, number and key. Texture
// and shader names go through the file system and find nothing loadable (no GL); a
// shader name that does not resolve is the engine's error, a rejection.
#include "assets/material.h"
#include "assets/material_file.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModulesWithoutLog();
  {
    fuzz::MemoryFile file("fuzz.mat", data, size);
    fuzz::Rejecting([&] {
      Ref<TMaterialReference> r = LoadMaterialMat(file.Url());
      if (!r) fuzz::Fail("a readable file gives a material");
      for (int i = 0; i < TMaterialReference::maxTextures; ++i)
        if (r->texture[i] && i > 9) fuzz::Fail("a texture slot above 9 set from a file");
    });
  }
  GCCollect();
  return 0;
}
