#pragma once
// Process-wide named values. Each name holds a number, a string and an object at once;
// a name exists only while one of them differs from its initial value (0, "", Null),
// so setting all three back deletes it. Names are case-sensitive.
#include <string>

#include "platform/object.h"

namespace gh {

class TGlobalVar : public Object {
  GH_OBJECT(TGlobalVar, Object)

public:
  float i = 0;
  std::string s;
  Ref<Object> o;
};

int SetGlobalNumber(const std::string& name, float value);
float GetGlobalNumber(const std::string& name);
int SetGlobalString(const std::string& name, const std::string& value);
std::string GetGlobalString(const std::string& name);
int SetGlobalObject(const std::string& name, Object* object);
Object* GetGlobalObject(const std::string& name);

// Module start-up (once).
int InitGlobalVariablesModule();

}  // namespace gh
