#pragma once
// The engine's binding of the physics library and of its joint library, both loaded at
// run time from the shared library beside the executable ("libghphysics.so", which holds
// the two).
//
// Every entry point has one pointer here, named as the library names it
// (NewtonBodySetMatrix, CreateCustomHinge, ...); physics/layer/physics_api.h documents
// their arguments. Until the library is loaded, and for a name the library lacks, a
// pointer holds a stub that raises "Attempt to call uninitialized function pointer";
// a load logs a warning for every name the library lacks.
//
// The physics library must give the interface version this engine was built with
// (kPhysicsInterfaceVersion); a library that gives another or none is logged and
// refused, as a library that cannot be loaded.
//
// Loading happens once per process: a failed load is remembered and never retried.
// LoadNewton gives no message of its own; its caller reports the failure (CreateWorld
// logs the warning "Failed to initialize Newton."; the joints return Null silently).
#include <functional>
#include <string>

#include "physics/layer/physics_api.h"
#include "platform/dynamic_library.h"
#include "platform/object.h"

namespace gh {

// `parameters` is a parameter list: no parentheses.
#define GH_PHYSICS_POINTER(result, name, parameters) \
  using name##Fn = result(*) parameters; /* NOLINT(bugprone-macro-parentheses) */ \
  extern name##Fn name;
GH_PHYSICS_ENTRY_POINTS(GH_PHYSICS_POINTER)
GH_JOINT_LIBRARY_ENTRY_POINTS(GH_PHYSICS_POINTER)
#undef GH_PHYSICS_POINTER

// The library handle, or null when the library cannot be loaded (now or at an earlier
// call). The first call binds every entry point.
void* LoadNewton();
// Frees the library and puts the stubs back; the next LoadNewton tries again.
void UnloadNewton();
// 1 while the library is loaded; loads nothing.
int NewtonLoaded();

// The joint library: the same rules, its own handle and memory of failure.
void* LoadJointLibrary();
void UnloadJointLibrary();

// Where the libraries are looked for: by default "libghphysics.so" in the executable's
// folder. Tests point elsewhere; set before the first load (or after an unload).
void SetPhysicsLibraryPath(const std::string& path);
void SetJointLibraryPath(const std::string& path);
std::string PhysicsLibraryPath();
std::string JointLibraryPath();
// How many times a load opened (or tried to open) each file in this process.
int PhysicsLibraryLoadAttempts();
int JointLibraryLoadAttempts();

// The engine object kept as a body's or joint's user data; null for a null handle.
Object* GetBodyObject(const TNewtonBody* body);
Object* GetJointObject(const TNewtonJoint* joint);
// Calls the function for every body of a library world.
void ForEachWorldBody(const TNewtonWorld* world, const std::function<void(TNewtonBody*)>& function);

}  // namespace gh
