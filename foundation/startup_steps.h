#pragma once
// Start-up sequences as tables of named steps. The order of a table is the order in
// which the engine comes up; each subsystem fills in its own step when it lands.
#include <span>

#include "platform/object.h"

namespace gh {

// One step of a module start-up: what it starts, and the function that starts it.
// `run` is nullptr while the subsystem that owns the step is not built yet; such a
// step is skipped (PendingStartupSteps lists them).
struct StartupStep {
  const char* name;
  void (*run)();
};

// One engine class in registration order. `createState` makes the class-level state
// (caches, registries, tables) just before the class registers; `classInfo` is the
// class's T::StaticClass once the class exists. Either may be nullptr.
struct ClassStep {
  const char* name;
  void (*createState)();
  const ClassInfo* (*classInfo)();
};

// For steps that have nothing to do on this platform (as opposed to steps still to be
// built): the window system starts with the window, GL entry points are bound once a
// context is current, class records need no start-up.
void NothingToStart();

void RunStartupSteps(std::span<const StartupStep> steps);
void RunClassSteps(std::span<const ClassStep> steps);

}  // namespace gh
