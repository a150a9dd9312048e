/*
 * Stores named values in one process-wide map from name to TGlobalVar. Every setter goes through
 * Set, which creates the entry on demand and erases it again once number, string and object are
 * all back at 0, "" and Null. A getter on a missing name therefore returns that same initial
 * value.
 */
#include "foundation/global_variables.h"

#include <map>

namespace gh {

namespace {

std::map<std::string, Ref<TGlobalVar>>& globalvars() {
  // Allocated on first use and never deleted, so the map stays usable during static destruction;
  // InitGlobalVariablesModule only forces that first use.
  static auto* m = new std::map<std::string, Ref<TGlobalVar>>();
  return *m;
}

TGlobalVar* Find(const std::string& name) {
  auto it = globalvars().find(name);
  return it == globalvars().end() ? nullptr : it->second.get();
}

template <class Setter>
int Set(const std::string& name, Setter set) {
  auto& vars = globalvars();
  auto it = vars.find(name);
  if (it == vars.end()) it = vars.emplace(name, New<TGlobalVar>()).first;
  TGlobalVar* v = it->second.get();
  set(v);
  // Example: SetGlobalNumber("a", 0) on a name whose string is empty and object is Null erases it;
  // v is not read after the erase.
  if (v->i == 0 && v->s.empty() && !v->o) vars.erase(it);
  return 0;
}

}  // namespace

int SetGlobalNumber(const std::string& name, float value) {
  return Set(name, [&](TGlobalVar* v) { v->i = value; });
}

float GetGlobalNumber(const std::string& name) {
  TGlobalVar* v = Find(name);
  return v ? v->i : 0.0f;
}

int SetGlobalString(const std::string& name, const std::string& value) {
  return Set(name, [&](TGlobalVar* v) { v->s = value; });
}

std::string GetGlobalString(const std::string& name) {
  TGlobalVar* v = Find(name);
  return v ? v->s : std::string();
}

int SetGlobalObject(const std::string& name, Object* object) {
  return Set(name, [&](TGlobalVar* v) { v->o = object; });
}

Object* GetGlobalObject(const std::string& name) {
  TGlobalVar* v = Find(name);
  return v ? v->o.get() : nullptr;
}

int InitGlobalVariablesModule() {
  globalvars();
  return 0;
}

}  // namespace gh
