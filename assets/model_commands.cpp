/*
 * Script-facing commands on a model. Each first checks the model and raises a ScriptError naming
 * the command when it is nil. The level count and entities come from the model's reference, so
 * GetModelLODEntity hands out the reference's level, not the model's copy, and gives null when the
 * index is out of range.
 */
#include "assets/model_commands.h"

#include "assets/model.h"
#include "assets/model_reference.h"

namespace gh {

namespace {

TModel& Required(TModel* model, const char* command) {
  if (!model) throw ScriptError(std::string(command) + ": argument 1 is nil or not a TModel.");
  return *model;
}

}  // namespace

int SetModelLODDistance(TModel* model, float distance, int index) {
  return Required(model, "SetModelLODDistance").SetLODDistance(distance, index);
}

std::string ModelName(TModel* model) { return Required(model, "ModelName").path; }

int CountModelLODEntities(TModel* model) {
  TModel& m = Required(model, "CountModelLODEntities");
  return m.reference ? m.reference->LOD_count : 0;
}

TEntity* GetModelLODEntity(TModel* model, int index) {
  TModel& m = Required(model, "GetModelLODEntity");
  if (!m.reference || index < 0 || index >= m.reference->LOD_count) return nullptr;
  return m.reference->LODEntity[size_t(index)].get();
}

}  // namespace gh
