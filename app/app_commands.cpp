#include "app/app_commands.h"

#include <cmath>
#include <string>

#include "app/game_object.h"
#include "assets/mesh.h"
#include "foundation/process_exit.h"
#include "math/scalar.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "scene/entity.h"
#include "script/kit.h"
#include "script/lua_value.h"

namespace gh {

namespace {

// The first argument read as an object; the entity, or nullptr when it is none or
// was left out.
TEntity* EntityArg(lua_State* L) {
  if (lua_isnone(L, 1)) return nullptr;
  Ref<Object> o = lua_toquorobject(L, 1);
  return DownCast<TEntity>(o.get());
}

// An integer argument: truncated toward zero, 0 when missing; booleans count 1 and 0.
int TruncatedInt(lua_State* L, int index) {
  if (lua_isboolean(L, index)) return lua_toboolean(L, index);
  double v = lua_tonumber(L, index);
  if (!(v > -2147483649.0 && v < 2147483648.0)) return v > 0 ? 2147483647 : (v < 0 ? -2147483647 - 1 : 0);
  return static_cast<int>(std::trunc(v));
}

std::string StringArg(lua_State* L, int index) {
  size_t n = 0;
  const char* s = lua_isstring(L, index) ? lua_tolstring(L, index, &n) : nullptr;
  return s ? std::string(s, n) : std::string();
}

}  // namespace

int lua_SetEntityCallback(lua_State* L) {
  std::string name = StringArg(L, 2);
  int type = TruncatedInt(L, 3);
  TEntity* entity = EntityArg(L);
  if (!entity) return 0;
  // Joining the update list needs the entity's world.
  if (type == kUpdateCallback && !name.empty() && entity->IsFreed()) {
    ScriptInputError("SetEntityCallback: the entity has been freed.");
  }
  GameObject* g = GameObject::Ensure(entity);
  if (type == kUpdateCallback) {
    g->updateFunc = name;
    entity->SetCallback(name.empty() ? nullptr : AsEntityCallback(&GameObject::UpdateCallback), kUpdateCallback);
  } else if (type == kCollisionCallback) {
    g->collideFunc = name;
    entity->SetCallback(name.empty() ? nullptr : AsEntityCallback(&GameObject::CollideCallback), kCollisionCallback);
  }
  return 0;
}

int lua_SetEntityLuaData(lua_State* L) {
  TEntity* entity = EntityArg(L);
  if (!entity) return 0;
  Ref<Object> value = TLuaValue::Keep(L, 2);
  GameObject::Ensure(entity)->userData = value;
  return 0;
}

int lua_GetEntityLuaData(lua_State* L) {
  TEntity* entity = EntityArg(L);
  GameObject* g = entity ? GameObject::Of(entity) : nullptr;
  if (g) {
    TLuaValue::Push(L, g->userData.get());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int lua_ExitApp(lua_State*) { EndProgram(0); }

int lua_LightViewRange(lua_State* L) {
  int range = TruncatedInt(L, 2);
  if (TEntity* entity = EntityArg(L)) entity->SetViewDistance(range, 1);
  return 0;
}

bool WithinPaintRadius(const Vec3f& vertex, const Vec3f& centre, int radius) {
  double dx = double(vertex.x) - centre.x, dy = double(vertex.y) - centre.y, dz = double(vertex.z) - centre.z;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // For a distance d >= 0 and a whole radius, trunc(d) < radius exactly when d < radius;
  // comparing the double keeps huge and NaN distances out of an int conversion.
  return d < double(radius);
}

namespace {

// Paints the entity's own mesh surfaces, then its children in order, recursively.
// An entity without surfaces of its own passes the paint on to its children.
void PaintEntityVertices(TEntity* entity, const Vec3f& centre, const Vec4f& colour, int radius) {
  if (auto* mesh = DownCast<TMesh>(entity)) {
    const int r = TruncToInt(colour.x * 255.0), g = TruncToInt(colour.y * 255.0), b = TruncToInt(colour.z * 255.0),
              a = TruncToInt(colour.w * 255.0);
    for (int k = 1; k <= mesh->CountSurfaces(); ++k) {
      TSurface* surface = mesh->GetSurface(k);
      const int vertices = surface->CountVertices();
      for (int i = 0; i < vertices; ++i)
        if (WithinPaintRadius(surface->Position(i), centre, radius)) surface->SetVertexColor(i, r, g, b, a);
    }
  }
  int children = entity->CountChildren();
  for (int i = 1; i <= children; ++i) PaintEntityVertices(entity->GetChild(i), centre, colour, radius);
}

}  // namespace

int lua_PaintVertices(lua_State* L) {
  float n[8];
  for (int i = 0; i < 8; ++i) {
    const int index = i + 2;
    if (!lua_isnumber(L, index)) {
      ScriptInputError("PaintVertices: argument " + std::to_string(index) + " is not a number.");
    }
    n[i] = static_cast<float>(lua_tonumber(L, index));
  }
  int radius = TruncatedInt(L, 9);
  if (TEntity* entity = EntityArg(L)) {
    // Built as the Vec3 and Vec4 constructors build them.
    PaintEntityVertices(entity, Vec3(n[0], n[1], n[2])->Value(), Vec4(n[3], n[4], n[5], n[6])->Value(), radius);
  }
  return 0;
}

}  // namespace gh
