/*
 * Defines one pointer per entry point, each starting at the stub for its type, and a name table
 * built from the same list. LoadOpenAL opens the library once, keeps it only if it exports
 * alcOpenDevice, and binds the table. UnloadOpenAL binds the table with no library and forgets
 * both outcome and handle.
 */
#include "audio/openal_library.h"

#include <array>

#include "platform/dynamic_library.h"

namespace gh {

#define GH_OPENAL_DEFINE(type, name) type name = &UninitializedFunction<type>::Call;
GH_OPENAL_ENTRY_POINTS(GH_OPENAL_DEFINE)
#undef GH_OPENAL_DEFINE

namespace {

// A term of the sum: no parentheses. NOLINTNEXTLINE(bugprone-macro-parentheses)
#define GH_OPENAL_COUNT(type, name) +1
// The list expands to 0 +1 +1 ..., one term per entry, so list and constant must agree.
static_assert(0 GH_OPENAL_ENTRY_POINTS(GH_OPENAL_COUNT) == kOpenALEntryPoints);
#undef GH_OPENAL_COUNT

#define GH_OPENAL_ENTRY(type, name) GH_ENTRY_POINT(name),
const std::array<EntryPoint, kOpenALEntryPoints> kEntryPoints{{GH_OPENAL_ENTRY_POINTS(GH_OPENAL_ENTRY)}};
#undef GH_OPENAL_ENTRY

std::string libraryName = "libopenal.so.1";
bool failed = false;
void* library = nullptr;
int attempts = 0;

}  // namespace

void* LoadOpenAL() {
  // Neither success nor failure tries again, and attempts counts only real opens.
  if (library || failed) return library;
  ++attempts;
  void* handle = LoadDynamicLibrary(libraryName);
  // A library of that name that is not the audio library counts as missing.
  if (handle && !DynamicSymbol(handle, "alcOpenDevice")) {
    CloseDynamicLibrary(handle);
    handle = nullptr;
  }
  if (!handle) {
    failed = true;
    return nullptr;
  }
  library = handle;
  BindEntryPoints(library, kEntryPoints);
  return library;
}

void UnloadOpenAL() {
  // The handle is dropped, not closed, so the next LoadOpenAL opens the name again and counts
  // another attempt.
  BindEntryPoints(nullptr, kEntryPoints);
  library = nullptr;
  failed = false;
}

int OpenALLoaded() { return library ? 1 : 0; }

void SetOpenALLibraryName(const std::string& name) { libraryName = name; }

int OpenALLoadAttempts() { return attempts; }

}  // namespace gh
