#pragma once
// The class script of a model file ("Models/<name>.lua") as tests write it: the class
// gives each model a script object whose methods are the Lua text given, written as
// `function o:Name(...) ... end`, with `model` the model the object belongs to.
#include <string>

namespace gh::test {

inline std::string ModelClassScript(const std::string& objectMethods) {
  return R"(
local ref = ...
classtable = classtable or {}
objecttable = objecttable or {}
local class = {}
classtable[ref] = class
function class:CreateObject(model)
  local o = {}
  objecttable[model] = o
)" + objectMethods +
         R"(
end
)";
}

}  // namespace gh::test
