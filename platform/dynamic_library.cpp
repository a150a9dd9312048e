#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace gh {

namespace {
thread_local std::string lastError;

void TakeError() {
  const char* e = dlerror();
  lastError = e ? e : "";
}
}  // namespace

void* LoadDynamicLibrary(const std::string& pathOrName) {
  lastError.clear();
  if (pathOrName.empty()) {
    lastError = "empty library name";
    return nullptr;
  }
  void* library = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) TakeError();
  return library;
}

void* DynamicSymbol(void* library, const std::string& name) {
  lastError.clear();
  if (!library) {
    lastError = "no library";
    return nullptr;
  }
  // Clears any stale dlerror text, so the text taken after a failed lookup belongs to this one.
  dlerror();
  void* symbol = dlsym(library, name.c_str());
  if (!symbol) TakeError();
  return symbol;
}

void CloseDynamicLibrary(void* library) {
  if (library) dlclose(library);
}

std::string DynamicLibraryError() { return lastError; }

std::vector<std::string> BindEntryPoints(void* library, std::span<const EntryPoint> entries) {
  std::vector<std::string> stubbed;
  for (const EntryPoint& e : entries) {
    void* symbol = library ? DynamicSymbol(library, e.name) : nullptr;
    *e.slot = symbol ? symbol : e.stub;
    if (library && !symbol) stubbed.emplace_back(e.name);
  }
  return stubbed;
}

}  // namespace gh
