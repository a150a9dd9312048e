#pragma once
// The animation and bone commands: each takes the entity first and forwards to its
// animation operation (scene/entity.h). CreateBone is in scene/bone.h.
#include <string>

namespace gh {

class TEntity;

int Animate(TEntity* entity, float frame, float blend, int index, int recursive);
int LoadAnimation(TEntity* entity, const std::string& path);
int CountAnimations(TEntity* entity);
int AnimationLength(TEntity* entity, int index);
int ClearAnimation(TEntity* entity);

}  // namespace gh
