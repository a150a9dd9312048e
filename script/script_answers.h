#pragma once
// The scripting layer's answers to what the engine below it asks (scene/script_boundary.h):
// the world's Lua hooks, model scripts and the start-folder scripts, all in the global
// Lua state. Public so that a test can replace one member.
#include "scene/script_boundary.h"

namespace gh {

class ScriptAnswers : public ScriptBoundary {
public:
  void Start() override;
  void RunFolder(const std::string& folder) override;
  bool LoadChunkAsGlobal(const std::string& file, const std::string& name) override;
  ScriptState State() override;
  bool Call(const ScriptFunction& function, std::span<const ScriptValue> args, ScriptValue* result) override;
};

}  // namespace gh
