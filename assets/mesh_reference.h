#pragma once
// TMeshReference: a loaded mesh file shared by resolved path. The master mesh tree lives
// in the hidden loading world (assets/mesh_loading.h); every LoadMesh of the same path
// hands out a copy of it, and the meshes count themselves on the reference. When the last
// copy is freed the reference frees the master and leaves the cache; the record itself
// goes with its last handle, which logs "Deleting mesh reference "<path>"".
#include <cstdint>
#include <map>
#include <string>

#include "platform/object.h"

namespace gh {

class TEntity;
class TMesh;

class TMeshReference : public Object {
  GH_OBJECT(TMeshReference, Object)

public:
  TMeshReference();
  ~TMeshReference() override;

  std::string path;       // the resolved path of the file: its key in the cache
  Ref<TMesh> mesh;        // the master mesh tree, in the loading world
  int instancecount = 0;  // meshes holding this reference
  int64_t time = 0;       // the file's modification time when it was loaded (seconds)

  // Leaves the cache (when the cache's entry is this record) and frees the master.
  virtual int Free();
  // A copy of the master in the current world, attached to parent when not Null.
  virtual Ref<TMesh> Instance(TEntity* parent);
  // The cached reference of a resolved path (compared lower-cased), or Null.
  static TMeshReference* Find(const std::string& path);

  // References alive (made and not yet destroyed).
  static int Live();
};

// The cache of references by lower-cased resolved path; the engine start-up makes it.
std::map<std::string, Ref<TMeshReference>>& MeshReferenceMap();

// A new reference to a loaded master, entered in the cache under path.
Ref<TMeshReference> CreateMeshReference(TMesh* mesh, const std::string& path);

}  // namespace gh
