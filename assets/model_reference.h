#pragma once
// TModelRef: what every model loaded from one file shares, by resolved path: the master
// entity of each level of detail (in the hidden loading world), the switching distances,
// the collision shape, the default keys from the ".ini" file and the Lua class from the
// ".lua" file (or ".luac", LuaJIT bytecode, which is loaded as it is and not verified).
// The reference lives from the first LoadModel of its path until its last model is
// freed; its destruction logs "Deleting model reference "<path>".".
//
// Script objects: the class chunk, called with the reference, puts a class table in the
// global "classtable" under the reference; instancing a model calls the class's
// "CreateObject"(class, model), which puts the model's script object in "objecttable".
// The hook bits in scriptflags say which functions the script objects still answer
// (assets/model.h).
#include <map>
#include <string>
#include <vector>

#include "platform/list.h"
#include "platform/object.h"
#include "platform/stream.h"

namespace gh {

class TEntity;
class TMat4;
class TModel;
class TShape;

class TModelRef : public Object {
  GH_OBJECT(TModelRef, Object)

public:
  static constexpr int kLevelSlots = 32;     // LODEntity; the last slot is never filled
  static constexpr int kLevelDistances = 8;  // LODDistance
  static constexpr int kAllHooks = 0x7fff;

  TModelRef();
  ~TModelRef() override;

  std::string path;                     // the resolved path of the base file: the cache key
  std::vector<Ref<TEntity>> LODEntity;  // the master of each level, hidden, in the loading world
  std::vector<float> LODDistance;       // switching distances of the first eight levels
  int LOD_count = 0;
  Ref<TShape> shape;  // shared by every instance's body
  int instancecount = 0;
  std::map<std::string, std::string> keys;  // given to every new instance, in key order
  std::string scriptsource;                 // the ".lua" file's text
  int scriptflags = kAllHooks;
  Ref<TList> instances;  // live models
  std::string prefix;    // the lower-case bare file name and "_": names the class chunk
  int everreset = 0;
  // Set while InstanceTo copies the levels: a level holding an instance of this very
  // reference (a script can add one, or parent one into a master) copies it without
  // levels instead of instancing again without end.
  bool copyingLevels = false;

  // 1 when the path can be opened for reading.
  static int FileExists(const std::string& path);
  // (Re)loads the class script: "<name>.lua", else "<name>.luac", as the global chunk
  // "<prefix>CreateClass", which is called with the reference; every hook is assumed
  // present again and every instance returns to the world's model update lists.
  virtual int ResetLua();
  // Calls the class's "Free" with the class.
  virtual int FreeClass();
  // Frees the masters, calls FreeClass and leaves the cache.
  virtual int Free();
  // Sets the owning model on the entity and its whole subtree.
  static void SetEntityModel(TEntity* entity, TEntity* model);
  // Gives a model copies of the levels (the last one shown and attached), the shared
  // shape as its body, its script object and the default keys. matrix may be Null.
  virtual int InstanceTo(TModel* model, TMat4* matrix);
  // A new model in the current world, attached to parent when not Null.
  virtual Ref<TModel> Instance(TEntity* parent, TMat4* matrix);
  // Appends a level; nothing once 31 levels are held.
  virtual int AddLODEntity(TEntity* entity);
  // A static triangle-tree shape of every surface of the last level, each carried by its
  // mesh's matrix.
  virtual Ref<TShape> BuildShape();
};

// The cache of references by resolved path.
std::map<std::string, Ref<TModelRef>>& ModelReferenceMap();
// The cached reference of a path (resolved first), or Null.
Ref<TModelRef> FindModelReference(const std::string& path);

// The keys of a model ".ini" file: each line with every double quote removed, split at
// "="; lines of fewer than two pieces are skipped; the key is the trimmed first piece in
// lower case, the value the trimmed second piece (text after a second "=" is dropped);
// "class" is skipped; a later line replaces an earlier one. A file of more than
// kMaxModelKeyFile bytes gives no keys and false, refused unread when the stream states
// its size, else after reading one byte past the limit. A read that fails part way
// raises after the whole lines before it have given their keys.
bool ReadModelKeys(TStream* stream, std::map<std::string, std::string>& keys);
inline constexpr size_t kMaxModelKeyFile = size_t{1} << 20;

}  // namespace gh
