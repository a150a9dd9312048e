#pragma once
// A fresh temporary folder per test, removed with its contents at the end.
#include <filesystem>
#include <string>

namespace gh::test {

// The whole content of a file; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

class TempDir {
public:
  explicit TempDir(const std::string& prefix = "gh");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Writes a file (creating folders) and returns its full path.
  std::string Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

private:
  std::filesystem::path path_;
};

}  // namespace gh::test
