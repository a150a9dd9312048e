#pragma once
// The hooks that lower layers offer instead of including upward get their answers
// here, from the layers above them. ARCHITECTURE.md lists every hook table and who
// fills it. A subsystem that answers a hook adds its Install call to
// InstallEngineHooks; CreateWorld and the script layer install their own parts too, so
// that worlds made without the engine start-up (tests, tools) behave the same.

namespace gh {

// Fills in every hook table whose answering subsystem exists. Safe to call more than
// once; the engine start-up calls it.
void InstallEngineHooks();

}  // namespace gh
