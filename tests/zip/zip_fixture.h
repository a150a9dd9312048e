#pragma once
// Archives for the zip tests, written with minizip (tools/pak_writer.h) into a
// temporary folder, plus byte-level damage.
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/stream_factory.h"
#include "support/temp_dir.h"
#include "tools/pak_writer.h"

namespace gh::test {

// Deterministic bytes that do not compress.
inline std::string NoiseBytes(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = char(x & 255);
  }
  return s;
}

inline std::string WriteArchive(const TempDir& dir, const std::string& name,
                                const std::vector<tools::PakEntry>& entries) {
  std::string path = dir / name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!tools::WritePak(path, entries)) throw std::runtime_error("cannot write " + path);
  return path;
}

// Runs a program with its arguments (no shell) in a folder; true when it exits with 0.
inline bool RunProgram(const std::vector<std::string>& argv, const std::string& folder) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (chdir(folder.c_str()) == 0) execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Offset of the first occurrence of bytes in the file (npos when absent).
inline size_t FindInFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
  return dir.Read(name).find(bytes);
}

// Flips one byte of a file in place.
inline void FlipByte(const TempDir& dir, const std::string& name, size_t offset) {
  std::string bytes = dir.Read(name);
  bytes[offset] = char(bytes[offset] ^ 0x5A);
  dir.Write(name, bytes);
}

// True when url opens and reads exactly as expected. A wrong password is caught by the
// encryption header's check byte, or (one time in 256, the header being random) by
// the CRC at the end: either way the data never reads as good.
inline bool ReadsAs(const std::string& url, const std::string& expected) {
  try {
    Ref<TStream> s = ReadStream(url);
    return s && s->ReadString(s->Size()) == expected;
  } catch (const EngineError&) {
    return false;
  }
}

}  // namespace gh::test
