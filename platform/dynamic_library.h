#pragma once
// Libraries loaded at run time (the physics layer, the audio library).
#include <span>
#include <string>
#include <vector>

#include "platform/engine_error.h"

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

// ---- Tables of entry points bound by name ----------------------------------------------

// The runtime error of an entry point that is not bound.
inline constexpr const char* kUninitializedFunction = "Attempt to call uninitialized function pointer";

// A stand-in with the entry point's own signature that raises kUninitializedFunction.
template <class F>
struct UninitializedFunction;
template <class R, class... A>
struct UninitializedFunction<R (*)(A...)> {
  static R Call(A...) { RuntimeError(kUninitializedFunction); }
};

// One entry point: its exported name, the pointer the engine calls through and the
// stand-in it holds while unbound.
struct EntryPoint {
  const char* name;
  void** slot;
  void* stub;
};

// The entry for a pointer variable: GH_ENTRY_POINT(alSourcePlay).
#define GH_ENTRY_POINT(pointer) \
  ::gh::EntryPoint { \
#pointer, reinterpret_cast < void**>(&(pointer)), \
        reinterpret_cast < void*>(&::gh::UninitializedFunction <decltype(pointer)>::Call) \
  }

// Points every entry at the library's symbol of its name, or at its stand-in where the
// library has none (or library is nullptr). Returns the names of a library's entries
// that were left on their stand-in.
std::vector<std::string> BindEntryPoints(void* library, std::span<const EntryPoint> entries);

}  // namespace gh
