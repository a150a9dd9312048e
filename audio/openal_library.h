#pragma once
// The audio library, loaded at run time the first time a world is created. The load
// is tried once per process: after a failure every later call fails at once without
// trying again. The audio code binds the entry points it calls from the handle.
#include <string>

namespace gh {

// The library handle, or nullptr when the library cannot be loaded.
void* LoadOpenAL();

// The name LoadOpenAL opens ("libopenal.so.1"). Tests point it at a library that does
// not exist and forget the remembered outcome to see the failure path.
void SetOpenALLibraryName(const std::string& name);
void ForgetOpenALLoad();

}  // namespace gh
