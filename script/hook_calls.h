#pragma once
// The scripting layer's answers to the engine's script hooks (foundation/script_hooks.h):
// the world's Lua hooks, model scripts and the start-folder scripts, all in the global
// Lua state.

namespace gh {

// Fills in the engine's script hooks. Safe to call more than once; RegisterEngineGlue
// and InitScripting call it.
void InstallScriptHooks();

}  // namespace gh
