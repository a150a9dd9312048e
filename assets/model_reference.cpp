/*
 * Keeps one TModelRef per resolved path in a process-wide map and implements what the references
 * do: read ".ini" keys, load the class script, copy the level masters into each new model and
 * build a tree collision shape from the last level. Instance makes a model, links it into
 * instances and passes it to InstanceTo, which gives it level copies, the shared body, its script
 * object and the default keys. Free releases the masters, calls the class's Free and leaves the
 * map. Methods that call into scripts first take a Ref to this, which keeps the reference alive
 * until they return, whatever the scripts release.
 */
#include "assets/model_reference.h"

#include <algorithm>

#include "assets/mesh.h"
#include "assets/model.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "scene/entity.h"
#include "scene/script_boundary.h"
#include "scene/world.h"

namespace gh {

std::map<std::string, Ref<TModelRef>>& ModelReferenceMap() {
  // Never destroyed: references may be released during static destruction.
  static auto* map = new std::map<std::string, Ref<TModelRef>>();
  return *map;
}

// Resolving first lets differently spelled paths to one file share an entry; a path that does not
// resolve gives Null without touching the map.
Ref<TModelRef> FindModelReference(const std::string& path) {
  const std::string resolved = AbstractPath(path);
  if (resolved.empty()) return nullptr;
  auto& map = ModelReferenceMap();
  auto it = map.find(resolved);
  return it == map.end() ? nullptr : it->second;
}

namespace {

// Example: the line `Scale = "2" = x` loses its quotes, becomes `Scale = 2 = x`, and gives key
// "scale" with value "2". Skipping "class" keeps the "Model" entry the constructor sets.
void AddModelKeys(std::string_view text, std::map<std::string, std::string>& keys) {
  for (std::string& line : TextLines(text)) {
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    const size_t first = line.find('=');
    if (first == std::string::npos) continue;
    const size_t second = line.find('=', first + 1);
    const std::string key = ToLower(Trim(std::string_view(line).substr(0, first)));
    const std::string value = Trim(std::string_view(line).substr(first + 1, second == std::string::npos
                                                                                ? std::string::npos
                                                                                : second - first - 1));
    if (key == "class") continue;
    keys[key] = value;
  }
}

}  // namespace

bool ReadModelKeys(TStream* stream, std::map<std::string, std::string>& keys) {
  std::string text;
  try {
    // On false the keys map is left exactly as it was.
    if (!ReadAtMost(stream, kMaxModelKeyFile, text)) return false;
  } catch (const StreamReadError&) {
    // The whole lines read before the failure give their keys.
    text.resize(text.find_last_of(std::string_view("\n\0", 2)) + 1);
    // find_last_of looks for a newline or a NUL; with neither, npos + 1 wraps to 0 and the partial
    // text gives no keys. Example: text "a=1\nb=" is cut to "a=1\n", so only "a" is added before
    // the error is rethrown.
    AddModelKeys(text, keys);
    throw;
  }
  AddModelKeys(text, keys);
  return true;
}

// Eight default distances: 20, 40, 80, 160, 320, then 1000, 10000 and 100000. All 32 level slots
// start empty.
TModelRef::TModelRef()
    : LODEntity(kLevelSlots),
      LODDistance{20, 40, 80, 160, 320, 1000, 10000, 100000},
      keys{{"class", "Model"}},
      instances(New<TList>()) {}

TModelRef::~TModelRef() {
  if (!path.empty()) AppLog("Deleting model reference \"" + path + "\".");
}

// Only opening is tested; the stream is closed at once, and the result is 1 or 0 rather than a
// bool.
int TModelRef::FileExists(const std::string& file) {
  Ref<TStream> s = ReadStream(file);
  if (!s) return 0;
  s->Close();
  return 1;
}

// ".lua" is preferred over ".luac"; when neither opens, file stays empty and the chunk is still
// requested under that empty name.
int TModelRef::ResetLua() {
  Ref<TModelRef> keep(this);
  scriptflags = kAllHooks;
  std::string file;
  if (FileExists(StripExt(path) + ".lua")) {
    file = StripExt(path) + ".lua";
  } else if (FileExists(StripExt(path) + ".luac")) {
    file = StripExt(path) + ".luac";
  }
  // everreset is set only after a first load, so the first call has no old class to free.
  if (everreset != 0) FreeClass();
  Print("Loading script \"" + file + "\"...");
  const std::string chunk = prefix + "CreateClass";
  // The chunk is called only when it loaded. Its name comes from prefix, so a file "Crate.gmf"
  // gives "crate_CreateClass", which keeps the classes of different files apart.
  if (ScriptBoundary::Get().LoadChunkAsGlobal(file, chunk)) CallGlobalScript(chunk.c_str(), this);
  everreset = 1;
  for (Object* o : *instances) {
    auto* model = DownCast<TModel>(o);
    if (!model || !model->world) continue;
    // An existing link is reused while it is still in a list, so no model is added twice.
    if (!model->updatelink || !model->updatelink->IsLinked())
      model->updatelink = model->world->updatemodels->AddLast(model);
    if (!model->updatephysicslink || !model->updatephysicslink->IsLinked())
      model->updatephysicslink = model->world->updatephysicsmodels->AddLast(model);
  }
  return 0;
}

int TModelRef::FreeClass() {
  Ref<TModelRef> keep(this);
  CallClassScript(this, "Free");
  return 0;
}

// Masters go first, then FreeClass. The map entry is erased only while it still maps to this
// object, so a newer reference cached under the same path stays.
int TModelRef::Free() {
  Ref<TModelRef> keep(this);
  for (Ref<TEntity>& level : LODEntity) {
    if (level && !level->IsFreed()) level->Free();
    level = nullptr;
  }
  FreeClass();
  LOD_count = 0;
  auto& map = ModelReferenceMap();
  if (!path.empty()) {
    auto it = map.find(path);
    if (it != map.end() && it->second.get() == this) map.erase(it);
  }
  return 0;
}

// Recurses into every child, so the whole subtree of a copied level points at its owning model.
void TModelRef::SetEntityModel(TEntity* entity, TEntity* model) {
  if (!entity) return;
  entity->model = model;
  for (Object* o : entity->Kids()) SetEntityModel(static_cast<TEntity*>(o), model);
}

int TModelRef::InstanceTo(TModel* model, TMat4* matrix) {
  if (!model) ScriptInputError("InstanceTo: the model is Null");
  // Checked before any level is copied, so a refused call leaves no copies behind.
  if (model->IsFreed()) ScriptInputError("InstanceTo: the model has been freed");
  Ref<TModelRef> keep(this);
  Ref<TModel> instance(model);
  // The level vector only grows, to at least LOD_count entries.
  if (static_cast<int>(model->LODEntity.size()) < LOD_count) model->LODEntity.resize(size_t(LOD_count));
  if (!copyingLevels) {
    copyingLevels = true;
    // Clears the flag when the block ends, also when a copy throws, so later calls copy levels
    // again.
    struct Copied {
      bool& flag;
      ~Copied() { flag = false; }
    } copied{copyingLevels};
    for (int i = 0; i < LOD_count; ++i) {
      // A level a script freed, or one that makes no copies (a plain NewTEntity), is
      // left out like a missing one, so the reference still gives models.
      const Ref<TEntity>& level = LODEntity[size_t(i)];
      if (!level || level->IsFreed()) continue;
      Ref<TEntity> copy = level->Copy(1);
      if (!copy) continue;
      model->LODEntity[size_t(i)] = copy;
      SetEntityModel(copy.get(), model);
      // With three levels, the copy of index 2 is parented and shown and becomes currentLODEntity;
      // the copies of 0 and 1 stay hidden.
      if (i == LOD_count - 1) {
        copy->SetParent(model, 0);
        copy->Show();
        model->currentLODEntity = copy;
      } else {
        copy->Hide();
      }
    }
  }
  // Counted whether or not any level was copied; LoadModel instances from the cache while this is
  // above zero.
  instancecount += 1;
  model->reference = this;
  model->shape = shape;
  if (shape) model->CreateNewtonBody(shape.get());
  if (matrix) {
    // Hooks that fail while the model is placed (its script object does not exist yet)
    // do not count against the reference.
    const int flags = scriptflags;
    model->SetMatrix(matrix);
    scriptflags = flags;
  }
  CallClassScript(this, "CreateObject", {ScriptValue::Of(model)});
  // Iterating a copy keeps the loop valid even if keys changes during a SetKey call.
  for (const auto& [key, value] : std::map<std::string, std::string>(keys)) model->SetKey(key, value);
  return 0;
}

Ref<TModel> TModelRef::Instance(TEntity* parent, TMat4* matrix) {
  RequireLiveParent(parent, "Instance");
  Ref<TModel> model = New<TModel>();
  // Linked before InstanceTo, so ResetLua reaches the model from the moment it exists.
  model->instancelink = instances->AddLast(model.get());
  InstanceTo(model.get(), matrix);
  // The class script may have freed the model, its parent or their world meanwhile: a
  // freed model is handed back as it is, for EntityExists to tell.
  if (parent && !model->IsFreed() && !parent->IsFreed()) model->SetParent(parent, 0);
  return model;
}

int TModelRef::AddLODEntity(TEntity* entity) {
  // With 30 levels the next one goes to index 30 and the count becomes 31; after that, 31 + 1
  // equals kLevelSlots and the call adds nothing. It returns 0 either way.
  if (LOD_count + 1 == kLevelSlots) return 0;
  LODEntity[size_t(LOD_count)] = entity;
  LOD_count += 1;
  return 0;
}

namespace {

void AddMeshFaces(TEntity* entity, TShape* shape) {
  if (auto* mesh = DownCast<TMesh>(entity)) {
    for (const Ref<TSurface>& s : mesh->surfaces_) s->AddToShape(shape, mesh->mat.get());
  }
  // Walks the whole subtree, so meshes nested under the level's root add their faces too, each
  // under its own mat.
  for (Object* o : entity->Kids()) AddMeshFaces(static_cast<TEntity*>(o), shape);
}

}  // namespace

Ref<TShape> TModelRef::BuildShape() {
  Ref<TShape> shape = New<TShape>();
  // A shape without newtonCollision is returned when no shape world or tree can be made; callers
  // test that field to see the failure.
  if (!EnsureShapeWorld()) return shape;
  shape->newtonCollision = NewtonCreateTreeCollision(shapeworld, 0);
  if (!shape->newtonCollision) return shape;
  NewtonTreeCollisionBeginBuild(shape->newtonCollision);
  // With no levels the tree is still begun and ended, with no faces.
  if (LOD_count > 0 && LODEntity[size_t(LOD_count - 1)])
    AddMeshFaces(LODEntity[size_t(LOD_count - 1)].get(), shape.get());
  NewtonTreeCollisionEndBuild(shape->newtonCollision, 0);
  shape->MakeUnique();
  return shape;
}

}  // namespace gh
