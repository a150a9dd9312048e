#pragma once
// GameObject: the bridge between an entity and the script, kept as the entity's user
// data. It names the Lua global functions that the entity's update and collision
// callbacks call, and holds the value a script stored with SetEntityLuaData (the Lua
// value itself, so a table keeps its named fields and later changes).
#include <string>

#include "platform/object.h"

namespace gh {

class TEntity;
class TVec3;

class GameObject : public Object {
  GH_OBJECT(GameObject, Object)
public:
  int haveUpdateFunc = 0;  // never read
  std::string updateFunc;
  std::string collideFunc;
  Ref<Object> userData;  // Null, an engine object or a kept Lua value (TLuaValue)

  // The entity's GameObject, or nullptr when its user data is something else.
  static GameObject* Of(TEntity* entity);
  // The entity's GameObject, made and stored as its user data when it has none (this
  // replaces any other user data).
  static GameObject* Ensure(TEntity* entity);

  // The native callbacks: each calls the named Lua global in protected mode with the
  // entity (and the other entity); every error is ignored.
  static int UpdateCallback(TEntity* entity);
  static int CollideCallback(TEntity* entity, TEntity* other, TVec3* position, TVec3* normal, TVec3* force,
                             float speed);
};

}  // namespace gh
