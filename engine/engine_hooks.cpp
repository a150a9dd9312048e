/*
 * InstallEngineHooks only connects the script answers: one function-local static ScriptAnswers,
 * handed to ScriptBoundary on every call.
 */
#include "engine/engine_hooks.h"

#include "assets/shader.h"
#include "script/script_answers.h"

namespace gh {

void ConnectScriptAnswers() {
  static ScriptAnswers scripts;
  ScriptBoundary::Set(&scripts);
}

void InstallEngineHooks() { ConnectScriptAnswers(); }

}  // namespace gh
