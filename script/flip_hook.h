#pragma once
// The script's flip hook: every buffer flip first calls the global Lua function
// "FlipHook" (the engine start-up adds CallFlipHook to the window's flip hooks).

namespace gh {

// Calls "FlipHook" with no arguments when the global Lua state exists and the global
// is a function; the Lua stack is left as it was. A Lua error inside the hook is
// printed by the script runner and the flip goes on. Returns 0.
int CallFlipHook();

}  // namespace gh
