// Shader include expansion over two in-memory files: the input up to its first zero
// byte is "incbin::fuzz_a.glsl", the rest "incbin::fuzz_b.glsl", and the expansion
// starts at the first. Includes between them, of themselves and of missing files must
// end, leave the failure flag for the loader, and never read outside the data.
#include <cstring>
#include <string>

#include "assets/shader.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModulesWithoutLog();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t first = zero ? size_t(zero - data) : size;
  const size_t second = zero ? size - first - 1 : 0;
  {
    fuzz::MemoryFile a("fuzz_a.glsl", data, first);
    fuzz::MemoryFile b("fuzz_b.glsl", zero ? zero + 1 : data + size, second);
    fuzz::Rejecting([&] {
      shaderincludefailed = 0;
      const std::string source = LoadShaderSource(a.Url());
      if (!source.empty() && source.back() != '\n') fuzz::Fail("every line ends in a line feed");
      shaderincludefailed = 0;
    });
  }
  GCCollect();
  return 0;
}
