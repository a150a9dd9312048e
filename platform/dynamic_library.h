#pragma once
// Libraries loaded at run time (the physics layer, the audio library).
#include <string>

namespace gh {

// Opens a shared library by path ("/opt/x/libfoo.so", "./libfoo.so") or by name
// ("libopenal.so.1", searched where the system looks). Symbols are bound at once and
// kept local to the library. nullptr when it cannot be opened.
void* LoadDynamicLibrary(const std::string& pathOrName);
// The address of an exported symbol, nullptr when the library has none of that name.
void* DynamicSymbol(void* library, const std::string& name);
void CloseDynamicLibrary(void* library);
// Why the last load or lookup failed ("" when it did not).
std::string DynamicLibraryError();

}  // namespace gh
