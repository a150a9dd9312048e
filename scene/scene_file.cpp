#include "scene/scene_file.h"

#include <cmath>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/matrix.h"
#include "math/number_text.h"
#include "math/quat.h"
#include "math/scalar.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "platform/stream_factory.h"
#include "scene/asset_boundary.h"
#include "scene/entity.h"
#include "scene/group.h"
#include "scene/scene_terrain.h"
#include "scene/script_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The block's vector, or the neutral value when the key is missing, empty or not finite.
Vec3f SceneVec3Or(const SceneBlock& block, const char* key, const Vec3f& neutral) {
  const std::string& text = block.Value(key);
  if (text.empty()) return neutral;
  const Vec3f v = ParseSceneVec3(text, 1, ',');
  return Finite(v) ? v : neutral;
}

// A scene's text, read whole before anything is built from it: a file that cannot be
// read to its end builds nothing.
struct SceneText : SceneTextVisitor {
  bool matched = false;
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<SceneBlock> blocks;
  std::vector<bool> isBlock;  // the order of keys and blocks in the file

  void Begin() override { matched = true; }
  void SceneKey(const std::string& key, const std::string& value) override {
    keys.emplace_back(key, value);
    isBlock.push_back(false);
  }
  void Block(const SceneBlock& block) override {
    blocks.push_back(block);
    isBlock.push_back(true);
  }
  void Deliver(SceneTextVisitor& to) const {
    to.Begin();
    size_t key = 0, block = 0;
    for (bool b : isBlock) {
      if (b) {
        to.Block(blocks[block++]);
      } else {
        to.SceneKey(keys[key].first, keys[key].second);
        ++key;
      }
    }
  }
};

// False (with the warning) when the file cannot be opened or read to its end.
bool ReadSceneFile(const std::string& path, SceneText& text) {
  // Before the catch below, which turns a damaged archive entry into a warning: a path
  // with a zero byte is the caller's error, as for every other loader.
  RefusePathWithZeroByte(path);
  try {
    if (Ref<TStream> stream = ReadStream(path)) {
      ReadSceneText(stream.get(), path, text);
      stream->Close();
      return true;
    }
  } catch (const EngineError&) {
    // A damaged archive entry: reported as an unreadable file.
  }
  SceneWarning("Failed to load scene ", path);
  return false;
}

Ref<Object> LoadSceneGroup(const std::vector<Ref<Object>>& nested, TGroup* group) {
  Ref<TGroup> made = TGroup::Create(group);
  for (const Ref<Object>& o : nested)
    if (TEntity* e = DownCast<TEntity>(o.get())) e->SetGroup(made.get(), 1);
  for (const Ref<Object>& o : nested)
    if (TGroup* g = DownCast<TGroup>(o.get())) g->SetGroup(made.get());
  return made;
}

Ref<Object> LoadSceneModel(const SceneBlock& block, const std::vector<Ref<Object>>& nested, TEntity* parent,
                           TGroup* group, SceneLoad& load) {
  AssetBoundary& assets = AssetBoundary::Get();
  const std::string& path = block.Value("path");
  const Vec3f position = SceneVec3Or(block, "position", Vec3f{0, 0, 0});
  const Vec3f rotation = SceneVec3Or(block, "rotation", Vec3f{0, 0, 0});
  const Vec3f scale = SceneVec3Or(block, "scale", Vec3f{1, 1, 1});
  const Mat4f placement = Mat4f::FromTransRotScale(position, Quatf::FromEuler(rotation), scale);
  Ref<TEntity> model = assets.LoadModel("abstract::" + StripDir(path), placement);
  if (!model) {
    SceneWarning("Failed to load model ", path);
    return nullptr;
  }
  if (parent) model->SetParent(parent, 0);
  ApplySceneTransform(model.get(), block);
  for (const Ref<Object>& o : nested)
    if (TEntity* e = DownCast<TEntity>(o.get())) e->SetParent(model.get(), 0);

  // Entity keys are the quoted block keys; a later key of the same name holds.
  std::map<std::string, const std::string*> entityKeys;
  for (const auto& [key, value] : block.keys)
    if (!key.empty() && key[0] == '"') entityKeys[key] = &value;
  assets.LockModelKeys(model.get(), true);
  for (const auto& [key, value] : entityKeys) {
    std::string name;
    for (char c : key)
      if (c != '"') name.push_back(c);
    model->SetKey(name, *value);
  }
  assets.LockModelKeys(model.get(), false);

  model->SetGroup(group, 0);
  if (block.Has("id")) load.sceneentityids[block.Value("id")] = model;
  TEntityInfo info;
  info.entity = model;
  for (int i = 0; i < 16; ++i) info.targetid[size_t(i)] = block.Value("target" + std::to_string(i));
  if (block.hasUserData) {
    info.userdata = TBank::Create(int64_t(block.userdata.size()));
    block.userdata.copy(reinterpret_cast<char*>(info.userdata->Buf()), block.userdata.size());
  }
  load.sceneentityinfos.push_back(std::move(info));
  assets.FixModel(model.get());
  GCCollect();
  return model;
}

// Makes the root pivot once the header matched, then hands it the file's scene keys and
// its blocks to the loader.
class SceneBuilder : public SceneTextVisitor {
public:
  SceneBuilder(TGroup* group, SceneLoad& load) : group_(group), load_(load) {}
  void Begin() override { root = CreatePivot(nullptr); }
  void SceneKey(const std::string& key, const std::string& value) override { root->SetKey(key, value); }
  void Block(const SceneBlock& block) override { LoadSceneObject(block, root.get(), group_, load_); }

  Ref<TPivot> root;

private:
  TGroup* group_;
  SceneLoad& load_;
};

void LinkTargets(SceneLoad& load) {
  for (TEntityInfo& info : load.sceneentityinfos)
    for (int i = 0; i < 16; ++i) {
      const std::string& id = info.targetid[size_t(i)];
      if (id.empty()) continue;
      auto it = load.sceneentityids.find(id);
      if (it != load.sceneentityids.end()) info.entity->SetTarget(it->second.get(), i);
    }
}

void HandOverUserData(SceneLoad& load) {
  for (TEntityInfo& info : load.sceneentityinfos) {
    if (!info.userdata) continue;
    Ref<TBankStream> stream = TBankStream::Create(info.userdata);
    CallObjectScript(info.entity.get(), "Load", {ScriptValue::Stream(stream.get())});
  }
}

}  // namespace

void SceneWarning(const std::string& text, const std::string& value) {
  AppLog(text + "\"" + value + "\".", kLogWarning);
}

Vec3f ParseSceneVec3(const std::string& text, float divisor, char separator) {
  Vec3f v{1, 1, 1};
  const std::vector<std::string_view> parts = SplitText(text, separator);
  float* out[3] = {&v.x, &v.y, &v.z};
  for (size_t i = 0; i < parts.size() && i < 3; ++i) *out[i] = ToFloat(ParseNumber(parts[i]) / divisor);
  return v;
}

void ApplySceneTransform(TEntity* entity, const SceneBlock& keys) {
  for (const char* key : {"position", "rotation", "scale"}) {
    const std::vector<std::string_view> parts = SplitText(keys.Value(key), ',');
    if (parts.size() < 3) continue;
    const float v[3] = {ToFloat(ParseNumber(parts[0])), ToFloat(ParseNumber(parts[1])),
                        ToFloat(ParseNumber(parts[2]))};
    if (!Finite(Vec3f{v[0], v[1], v[2]})) continue;
    if (key[0] == 'p') {
      entity->SetPosition(v, 0);
    } else if (key[0] == 'r') {
      entity->SetRotation(v, 0);
    } else {
      entity->SetScale(v);
    }
  }
}

Ref<Object> LoadSceneObject(const SceneBlock& block, TEntity* parent, TGroup* group, SceneLoad& load) {
  // Nested results are kept front first: the last nested block comes first.
  std::vector<Ref<Object>> nested;
  for (const SceneBlock& child : block.blocks)
    if (Ref<Object> o = LoadSceneObject(child, parent, group, load)) nested.insert(nested.begin(), o);
  if (block.cls == "group") return LoadSceneGroup(nested, group);
  if (block.cls == "model") return LoadSceneModel(block, nested, parent, group, load);
  if (block.cls == "terrain") LoadSceneTerrain(block, parent, load.scenepath);
  return nullptr;
}

Ref<TPivot> LoadScene(const std::string& path) {
  if (!currentworld) ScriptInputError("No current world.");
  SceneText text;
  if (!ReadSceneFile(path, text)) return nullptr;
  if (!text.matched) {
    SceneWarning("Invalid scene header ", path);
    return nullptr;
  }
  Ref<TWorld> world = currentworld;
  SceneLoad load;
  load.scenepath = path;
  SceneBuilder builder(world->root.get(), load);
  text.Deliver(builder);
  LinkTargets(load);
  HandOverUserData(load);
  load.sceneentityinfos.clear();
  load.sceneentityids.clear();
  builder.root->SetViewDistance(3, 0);
  return builder.root;
}

}  // namespace gh
