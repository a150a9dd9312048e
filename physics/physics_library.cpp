#include "physics/physics_library.h"

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/dynamic_library.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"

namespace gh {
namespace {

#define GH_PHYSICS_ENTRY(result, name, parameters) GH_ENTRY_POINT(name),

// One library as the engine binds it: a file, a table of entry points, the handle and the
// memory of a failed load. A library whose interface version is checked must give the
// one this engine was built with; every entry point the library lacks is logged.
class Binding {
public:
  Binding(const char* what, bool checkVersion, std::initializer_list<EntryPoint> entries)
      : what_(what), checkVersion_(checkVersion), entries_(entries) {}

  void* Load() {
    if (failed_) return nullptr;
    if (library_) return library_;
    ++attempts_;
    library_ = LoadDynamicLibrary(Path());
    if (library_ && checkVersion_ && !VersionMatches()) {
      CloseDynamicLibrary(library_);
      library_ = nullptr;
    }
    if (!library_) {
      failed_ = true;
      return nullptr;
    }
    for (const std::string& name : BindEntryPoints(library_, entries_))
      AppLog(std::string(what_) + " \"" + Path() + "\" has no entry point " + name + "; calling it raises an error.",
             kLogWarning);
    return library_;
  }

  void Unload() {
    BindEntryPoints(nullptr, entries_);
    if (library_) CloseDynamicLibrary(library_);
    library_ = nullptr;
    failed_ = false;
  }

  bool Loaded() const { return library_ != nullptr; }
  std::string Path() const { return path_.empty() ? AppDir() + "/libghphysics.so" : path_; }
  void SetPath(const std::string& path) { path_ = path; }
  int Attempts() const { return attempts_; }

private:
  bool VersionMatches() const {
    auto version = reinterpret_cast<GhPhysicsInterfaceVersionFn>(DynamicSymbol(library_, GH_PHYSICS_VERSION_SYMBOL));
    const std::string needed = "; this engine needs interface version " + std::to_string(kPhysicsInterfaceVersion) +
                               ".";
    if (!version) {
      AppLog(std::string(what_) + " \"" + Path() + "\" gives no interface version" + needed, kLogWarning);
      return false;
    }
    if (const int v = version(); v != kPhysicsInterfaceVersion) {
      AppLog(std::string(what_) + " \"" + Path() + "\" has interface version " + std::to_string(v) + needed,
             kLogWarning);
      return false;
    }
    return true;
  }

  const char* what_;
  bool checkVersion_;
  std::vector<EntryPoint> entries_;
  void* library_ = nullptr;
  bool failed_ = false;
  int attempts_ = 0;
  std::string path_;
};

}  // namespace

#define GH_PHYSICS_DEFINE(result, name, parameters) name##Fn name = &UninitializedFunction<name##Fn>::Call;
GH_PHYSICS_ENTRY_POINTS(GH_PHYSICS_DEFINE)
GH_JOINT_LIBRARY_ENTRY_POINTS(GH_PHYSICS_DEFINE)
#undef GH_PHYSICS_DEFINE

namespace {

Binding& Physics() {
  static Binding binding{"Physics library", true, {GH_PHYSICS_ENTRY_POINTS(GH_PHYSICS_ENTRY)}};
  return binding;
}

Binding& Joints() {
  // The joint library is the same file as the physics library, whose version is checked.
  static Binding binding{"Joint library", false, {GH_JOINT_LIBRARY_ENTRY_POINTS(GH_PHYSICS_ENTRY)}};
  return binding;
}

}  // namespace

void* LoadNewton() { return Physics().Load(); }
void UnloadNewton() {
  Physics().Unload();
  // The shape world lived in the library.
  shapeworld = nullptr;
}
int NewtonLoaded() { return Physics().Loaded() ? 1 : 0; }
void* LoadJointLibrary() { return Joints().Load(); }
void UnloadJointLibrary() { Joints().Unload(); }

void SetPhysicsLibraryPath(const std::string& path) { Physics().SetPath(path); }
void SetJointLibraryPath(const std::string& path) { Joints().SetPath(path); }
std::string PhysicsLibraryPath() { return Physics().Path(); }
std::string JointLibraryPath() { return Joints().Path(); }
int PhysicsLibraryLoadAttempts() { return Physics().Attempts(); }
int JointLibraryLoadAttempts() { return Joints().Attempts(); }

Object* GetBodyObject(const TNewtonBody* body) {
  return body ? static_cast<Object*>(NewtonBodyGetUserData(body)) : nullptr;
}

Object* GetJointObject(const TNewtonJoint* joint) {
  return joint ? static_cast<Object*>(NewtonJointGetUserData(joint)) : nullptr;
}

void ForEachWorldBody(const TNewtonWorld* world, const std::function<void(TNewtonBody*)>& function) {
  if (!world) return;
  // The next body is taken first, so the function may destroy the one it is given.
  for (TNewtonBody* body = NewtonWorldGetFirstBody(world); body;) {
    TNewtonBody* next = NewtonWorldGetNextBody(world, body);
    function(body);
    body = next;
  }
}

}  // namespace gh
