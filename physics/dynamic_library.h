#pragma once
// A shared library opened at run time (dlopen), closed when the object goes.
#include <memory>
#include <string>

namespace gh {

class DynamicLibrary {
public:
  // Null when the file cannot be opened or is no library for this machine.
  static std::unique_ptr<DynamicLibrary> Open(const std::string& path);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of an exported name, or null.
  void* Symbol(const char* name) const;
  void* Handle() const { return handle_; }

private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The folder of the running executable.
std::string ExecutableFolder();

}  // namespace gh
