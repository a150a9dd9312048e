// Replays saved fuzz inputs through one harness, as libFuzzer would run them: each file
// of the folders (or each file) given, then the empty input. Every input gets a buffer
// of exactly its size, so a read past its end shows in the sanitizer build. A crash or
// a sanitizer report ends the program; an exception that escapes the harness fails it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

bool Run(const std::string& name, const std::vector<char>& bytes) {
  std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  std::fprintf(stderr, "input %s (%zu bytes)\n", name.c_str(), bytes.size());
  try {
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAILED: %s: exception escaped the harness: %s\n", name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "FAILED: %s: exception escaped the harness\n", name.c_str());
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    if (fs::is_directory(p)) {
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "FAILED: no corpus at %s\n", argv[i]);
      return 1;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "FAILED: the corpus holds no input\n");
    return 1;
  }
  std::sort(files.begin(), files.end());
  int failed = 0;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!Run(f.string(), bytes)) ++failed;
  }
  if (!Run("(empty input)", {})) ++failed;
  std::fprintf(stderr, "%zu inputs replayed, %d failed\n", files.size() + 1, failed);
  return failed ? 1 : 0;
}
