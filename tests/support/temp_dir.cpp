/*
 * Creates a unique folder under /tmp with mkdtemp and removes it recursively on destruction.
 * Writes and reads resolve names against it, and a write creates parent folders first.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gh::test {

TempDir::TempDir(const std::string& prefix) {
  // Short paths: Lua shortens long chunk names, which spoils file:line assertions.
  std::string pattern = "/tmp/" + prefix.substr(0, 4) + "XXXXXX";
  // mkdtemp fills in the six Xs in place, so pattern becomes the created folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string ReadFile(const std::filesystem::path& path) {
  // A missing file leaves the stream failed; nothing is inserted and the result is "".
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempDir::Read(const std::string& relative) const { return ReadFile(path_ / relative); }

}  // namespace gh::test
