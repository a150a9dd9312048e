/*
 * Holds the single hook table as a function-local static, created on first use.
 */
#include "foundation/script_hooks.h"

namespace gh {

ScriptHooks& EngineScriptHooks() {
  static ScriptHooks hooks;
  return hooks;
}

}  // namespace gh
