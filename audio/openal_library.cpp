#include "audio/openal_library.h"

#include "platform/dynamic_library.h"

namespace gh {

namespace {

std::string libraryName = "libopenal.so.1";
bool tried = false;
void* library = nullptr;

}  // namespace

void* LoadOpenAL() {
  if (tried) return library;
  tried = true;
  void* handle = LoadDynamicLibrary(libraryName);
  // A library of that name that is not the audio library counts as missing.
  if (handle && !DynamicSymbol(handle, "alcOpenDevice")) {
    CloseDynamicLibrary(handle);
    handle = nullptr;
  }
  library = handle;
  return library;
}

void SetOpenALLibraryName(const std::string& name) { libraryName = name; }

void ForgetOpenALLoad() {
  // The handle stays open: code that bound entry points from it may still hold them.
  library = nullptr;
  tried = false;
}

}  // namespace gh
