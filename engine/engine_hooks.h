#pragma once
// The hooks that lower layers offer instead of including upward get their answers
// here, from the layers above them. ARCHITECTURE.md lists every hook table and who
// fills it. A subsystem that answers a hook adds its Install call to
// InstallEngineHooks; CreateWorld installs the physics part too, so that worlds made
// without the engine start-up (tests, tools) behave the same.

namespace gh {

// Fills in every hook table whose answering subsystem exists. Safe to call more than
// once; the engine start-up calls it.
void InstallEngineHooks();

// Connects only the script answers (scene/script_boundary.h): what programs that run
// scripts without the engine start-up (test and benchmark programs) need.
void ConnectScriptAnswers();

}  // namespace gh
