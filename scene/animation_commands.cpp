/*
 * Each command checks that the entity is not Null, raising a script input error named after the
 * command if it is, then forwards to the entity's method of the same name and returns its result.
 */
#include "scene/animation_commands.h"

#include "scene/entity.h"

namespace gh {

namespace {

TEntity& Use(TEntity* entity, const char* command) {
  // The message starts with the command's name, as in "Animate: the entity is Null".
  if (!entity) ScriptInputError(std::string(command) + ": the entity is Null");
  return *entity;
}

}  // namespace

int Animate(TEntity* entity, float frame, float blend, int index, int recursive) {
  return Use(entity, "Animate").Animate(frame, blend, index, recursive);
}

int LoadAnimation(TEntity* entity, const std::string& path) {
  return Use(entity, "LoadAnimation").LoadAnimation(path);
}

int CountAnimations(TEntity* entity) { return Use(entity, "CountAnimations").CountAnimations(); }

int AnimationLength(TEntity* entity, int index) { return Use(entity, "AnimationLength").AnimationLength(index); }

int ClearAnimation(TEntity* entity) { return Use(entity, "ClearAnimation").ClearAnimation(); }

}  // namespace gh
