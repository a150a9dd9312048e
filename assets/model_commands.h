#pragma once
// The model commands. LoadModel and FindModelReference are in assets/model.h and
// assets/model_reference.h.
#include <string>

#include "platform/object.h"

namespace gh {

class TEntity;
class TModel;

// The reference's switching distance of a level 0 to 7 (shared by every model of it).
int SetModelLODDistance(TModel* model, float distance, int index);
// The model's body path (LoadModel leaves it empty).
std::string ModelName(TModel* model);
int CountModelLODEntities(TModel* model);
// The shared master of a level, in the loading world; Null for a level it does not have.
TEntity* GetModelLODEntity(TModel* model, int index);

}  // namespace gh
