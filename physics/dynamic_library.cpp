/*
 * Wraps dlopen, dlsym and dlclose. Open resolves every symbol at once and gives null on failure,
 * and the destructor closes the handle. ExecutableFolder reads /proc/self/exe to find the
 * program's folder.
 */
#include "physics/dynamic_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace gh {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path) {
  // RTLD_LOCAL: the library's own dependencies stay out of the engine's symbol space.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

std::string ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without the link, the working directory stands in.
  if (error) return ".";
  return exe.parent_path().string();
}

}  // namespace gh
