#pragma once
// Scene files: LoadScene reads one (scene/scene_text.h gives its text form) into the
// current world. The result is a root pivot that carries the scene's keys and is the
// parent of every loaded entity. Model blocks load models with their placement, keys,
// group, id and targets; group blocks make groups that take the entities nested in
// them; terrain blocks build a terrain with its side files (scene/scene_terrain.h); a
// block of any other class makes nothing. Once every block is in, targets are linked
// by id and each model's script object gets its saved user-data bytes through its
// "Load" function.
//
// Models are built above the scene graph: a model block asks the asset boundary
// (scene/asset_boundary.h) to load, lock the keys of and fix its model; without the
// asset answers every model block fails as a model that cannot be loaded. A load keeps its state to itself, so a "Load" function may load
// another scene.
//
// Damage: an unreadable file or a wrong header gives Null and a warning naming the
// path; a position, rotation or scale that is missing, empty or not finite is the
// neutral value (0, 0 and 1).
#include <array>
#include <map>
#include <string>
#include <vector>

#include "math/vector.h"
#include "platform/bank.h"
#include "platform/object.h"
#include "scene/pivot.h"
#include "scene/scene_text.h"

namespace gh {

class TEntity;
class TGroup;

// One loaded model, kept until its load ends.
struct TEntityInfo {
  Ref<TEntity> entity;
  std::array<std::string, 16> targetid;  // "target0" ... "target15"; "" when absent
  Ref<TBank> userdata;                   // Null without user data
};

// The state of one LoadScene call.
struct SceneLoad {
  std::string scenepath;
  std::vector<TEntityInfo> sceneentityinfos;           // in block order
  std::map<std::string, Ref<TEntity>> sceneentityids;  // a later id replaces an earlier one
};

// The root pivot, or Null (with a warning) when the file cannot be read or its header
// does not match. The path is taken as it is (an "abstract::" path, for example).
// Raises the script error "No current world." when there is none.
Ref<TPivot> LoadScene(const std::string& path);

// One block: the group of a group block, the model of a model block, else Null. Its
// nested blocks are loaded first with the same parent and group.
Ref<Object> LoadSceneObject(const SceneBlock& block, TEntity* parent, TGroup* group, SceneLoad& load);

// (1, 1, 1), with parts 0, 1 and 2 of the text split at the separator, each parsed as
// a number and divided by the divisor, in place of x, y and z. "" gives (0, 1, 1).
Vec3f ParseSceneVec3(const std::string& text, float divisor, char separator);

// The local position, rotation (degrees) and scale from the block's "position",
// "rotation" and "scale" values of at least three comma-separated finite numbers.
void ApplySceneTransform(TEntity* entity, const SceneBlock& keys);

// A warning that names a path or value: the fixed text, the value in double quotes and
// a full stop.
void SceneWarning(const std::string& text, const std::string& value);

}  // namespace gh
