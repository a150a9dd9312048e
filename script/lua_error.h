#pragma once
// The record of one Lua error: the message as Lua gave it, split into file, line and
// text so that tools and message boxes can show the parts.
#include <string>

#include "platform/object.h"

namespace gh {

class TLuaError : public Object {
  GH_OBJECT(TLuaError, Object)
public:
  std::string fulltext;
  std::string text;
  std::string file;
  int linenumber = -1;

  // Parses a Lua message such as [string "abstract::start.lua"]:12: text.
  static Ref<TLuaError> Create(const std::string& message);
};

}  // namespace gh
