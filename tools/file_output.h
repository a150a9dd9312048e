#pragma once
// Writing generated files from the tools: all bytes or a clear failure.
#include <cstdio>
#include <stdexcept>
#include <string>

namespace gh::tools {

inline void WriteBinaryFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace gh::tools
