/*
 * Starts the harnesses' file modules and physics library, caching the log-off and physics
 * start-ups so each runs once per process. It also keeps the input bytes readable as an in-memory
 * incbin file while a MemoryFile lives.
 */
#include "support/fuzz_support.h"

#include "engine/engine_boundaries.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "physics/physics_library.h"
#include "platform/incbin.h"
#include "platform/object.h"

namespace gh::fuzz {

void StartFileModules() { InitAbstractFileSystemModule(); }

void StartFileModulesWithoutLog() {
  static const bool started = [] {
    StartFileModules();
    SetLogMode(0);
    return true;
  }();
  (void)started;
}

bool StartPhysicsLibrary() {
  // The result is cached, so a failed load is never retried; every later call returns false.
  static bool loaded = [] {
    SetPhysicsLibraryPath(std::string(GH_APP_DIR) + "/libghphysics.so");
    ConnectPhysicsAnswers();
    return LoadNewton() != nullptr;
  }();
  return loaded;
}

MemoryFile::MemoryFile(std::string name, const uint8_t* data, size_t size) : name_(std::move(name)) {
  static const uint8_t empty = 0;
  RegisterIncbin(name_, size ? data : &empty, size);
}

MemoryFile::~MemoryFile() {
  static const uint8_t empty = 0;
  // Re-registering the name as empty means later opens never reach the input's buffer once this
  // object is gone.
  RegisterIncbin(name_, &empty, 0);
  GCCollect();
}

}  // namespace gh::fuzz
