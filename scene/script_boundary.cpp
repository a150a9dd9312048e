/*
 * Keeps one ScriptBoundary that engine code reaches through Get, falling back to a default
 * instance that answers "no scripting". It turns each of the three call shapes into a
 * ScriptFunction plus an argument span for Call.
 */
#include "scene/script_boundary.h"

#include "platform/stream.h"

namespace gh {

namespace {

ScriptBoundary defaults;
ScriptBoundary* current = &defaults;

}  // namespace

ScriptBoundary& ScriptBoundary::Get() { return *current; }

// Set never stores a null pointer, so the pointer Get dereferences is always valid.
void ScriptBoundary::Set(ScriptBoundary* answers) { current = answers ? answers : &defaults; }

ScriptValue ScriptValue::Stream(TStream* s) { return {Kind::kStream, s, {}, 0}; }

bool CallGlobalScript(const char* name, Object* argument) {
  const ScriptValue value = ScriptValue::Of(argument);
  return ScriptBoundary::Get().Call(ScriptFunction::Global(name), {&value, 1}, nullptr);
}

bool CallObjectScript(Object* object, const char* function, std::initializer_list<ScriptValue> args,
                      ScriptValue* result) {
  return ScriptBoundary::Get().Call(ScriptFunction::OfObject(object, function), args, result);
}

bool CallClassScript(Object* key, const char* function, std::initializer_list<ScriptValue> args) {
  return ScriptBoundary::Get().Call(ScriptFunction::OfClass(key, function), args, nullptr);
}

}  // namespace gh
