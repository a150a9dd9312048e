#pragma once
// The hook tables not yet turned into boundaries get their answers here, from the
// layers above them; ConnectBoundaries (engine/engine_boundaries.h) calls it.
// ARCHITECTURE.md lists every hook table and who fills it.

namespace gh {

// Fills in every hook table whose answering subsystem exists. Safe to call more than
// once; the engine start-up calls it.
void InstallEngineHooks();

// Connects only the script answers (scene/script_boundary.h): what programs that run
// scripts without the engine start-up (test and benchmark programs) need.
void ConnectScriptAnswers();

}  // namespace gh
