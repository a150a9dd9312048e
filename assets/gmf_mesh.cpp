#include "assets/gmf_mesh.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "assets/cached_loading.h"
#include "assets/file_bytes.h"
#include "assets/format_loaders.h"
#include "assets/gmf_file.h"
#include "assets/material_file.h"
#include "assets/mesh.h"
#include "assets/mesh_commands.h"
#include "assets/surface.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "physics/shape.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "scene/bone.h"

namespace gh {

int gmfAnimationOnly = 0;

namespace {

// A chunk whose content cannot be read as its kind says: the load fails.
struct GMFDamage {
  std::string reason;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Reads a chunk's data, never past its end.
class ChunkData {
public:
  explicit ChunkData(TGMFNode* node) : stream_(node->data.get()), id_(node->id), end_(node->pos + node->size) {
    stream_->Seek(node->pos);
  }

  int64_t Left() { return end_ - stream_->Pos(); }
  void Need(int64_t bytes, const char* what) {
    if (bytes < 0 || bytes > Left())
      throw GMFDamage{std::string("the ") + what + " of a " + TGMFNode::TagName(id_) + " chunk at byte " +
                      std::to_string(end_ - Left()) + (bytes < 0 ? " is a negative count" : " pass the chunk's end")};
  }
  int Int(const char* what) {
    Need(4, what);
    return stream_->ReadInt();
  }
  void Floats(float* out, int count, const char* what) {
    Need(int64_t(count) * 4, what);
    stream_->ReadBytes(out, int64_t(count) * 4);
    for (int i = 0; i < count; ++i)
      if (!std::isfinite(out[i]))
        throw GMFDamage{"the " + TGMFNode::TagName(id_) + " chunk holds a " + what + " that is not finite"};
  }
  Mat4f Matrix(const char* what) {
    Mat4f m;
    Floats(m.data(), 16, what);
    return m;
  }
  void Bytes(void* out, int64_t count) { stream_->ReadBytes(out, count); }
  // Bytes up to a line feed, a zero byte or the end of the chunk; carriage returns dropped.
  std::string Line() {
    std::string line;
    while (Left() > 0) {
      const int c = stream_->ReadByte();
      if (c == '\n' || c == 0) break;
      if (c != '\r') line.push_back(static_cast<char>(c));
    }
    return line;
  }
  TStream* Stream() const { return stream_; }
  int64_t End() const { return end_; }

private:
  TStream* stream_;
  int id_;
  int64_t end_;
};

// Element bytes of a vertex array's data type.
int ElementBytes(int dataType) {
  switch (dataType) {
    case 4: return 2;
    case 7:
    case 8: return 4;
    case 9: return 8;
    default: return 1;
  }
}

// The surface attribute a vertex array kind fills, with its bytes per vertex; flag 0
// for a kind that is skipped.
struct KindTarget {
  int flag;
  int bytes;
};
KindTarget TargetOf(int kind, const TSurface* surface) {
  switch (kind) {
    case 1: return {kRecordPositions, 12};
    case 2: return {kRecordNormals, 12};
    case 3: return {surface->texcoordarray[0] ? kRecordTexCoords1 : kRecordTexCoords0, 8};
    case 4: return {kRecordColors, 4};
    case 5: return {kRecordTangents, 12};
    case 6: return {kRecordBinormals, 12};
    case 7: return {kRecordBoneIndices, 4};
    case 8: return {kRecordBoneWeights, 4};
    default: return {0, 0};
  }
}

void ReadVertexArray(ChunkData& in, TSurface* surface, GMFLoad& load) {
  const int count = in.Int("vertex count");
  const int kind = in.Int("array kind");
  const int dataType = in.Int("data type");
  const int elements = in.Int("element count");
  const KindTarget target = TargetOf(kind, surface);
  if (target.flag == 0) return;  // an unknown kind: its bytes are skipped
  // The file's data type only sizes the block; the kind fixes what the array holds, so
  // the block must be exactly what the kind needs (no kind needs more than 12 elements).
  const bool counted = count >= 0 && elements >= 0 && elements <= 12;
  const int64_t block = counted ? int64_t(count) * elements * ElementBytes(dataType) : -1;
  const int64_t wanted = int64_t(count) * target.bytes;
  if (!counted || block != wanted || block > in.Left()) {
    AppLog("Vertex array of kind " + std::to_string(kind) + " dropped from " + Quoted(load.path) + ": " +
               std::to_string(count) + " vertices of " + std::to_string(elements) + " elements of type " +
               std::to_string(dataType) + " are not the " + std::to_string(target.bytes) +
               " bytes per vertex the kind holds" + (block > in.Left() ? " within its chunk" : "") + ".",
           kLogWarning);
    return;
  }
  Ref<TVertexArray>& slot = surface->ArrayFor(target.flag);
  slot = nullptr;
  TVertexArray* array = surface->MakeArray(target.flag, 0);
  array->data->ResizeUnfilled(block);
  if (block > 0) in.Bytes(array->data->Buf(), block);
}

void ReadIndexArray(ChunkData& in, TSurface* surface) {
  const int count = in.Int("index count");
  in.Int("primitive");  // every index array is drawn as triangles
  const int dataType = in.Int("data type");
  int type = kGLUnsignedShort;
  int64_t bytes = count;
  if (dataType == 2) {
    type = kGLUnsignedByte;
  } else if (dataType == 4) {
    bytes = int64_t(count) * 2;
  } else if (dataType == 7) {
    type = kGLUnsignedInt;
    bytes = int64_t(count) * 4;
  }
  in.Need(bytes, "indices");
  Ref<TElementArray> indices = CreateElementArray(kGLTriangles, kGLUnsignedShort);
  indices->type_ = type;
  indices->data->ResizeUnfilled(bytes);
  if (bytes > 0) in.Bytes(indices->data->Buf(), bytes);
  surface->indicearray = indices;
  surface->GeometryChanged();
}

void ReadProperties(ChunkData& in, TEntity* entity, TSurface* surface, GMFLoad& load) {
  const int pairs = in.Int("pair count");
  // Every pair takes at least one byte of the chunk.
  in.Need(pairs, "key and value lines");
  for (int i = 0; i < pairs; ++i) {
    const std::string key = ToLower(in.Line());
    const std::string value = in.Line();
    if (entity) entity->SetKey(key, value);
    if (surface && key == "material" && !StripExt(StripDir(value)).empty()) {
      surface->Paint(LoadGMFMaterial(value, load.folder).get());
      surface->preferredMaterialName = value;
    }
  }
}

void ReadAnimationKeys(ChunkData& in, TEntity* entity, GMFLoad& load) {
  const int count = in.Int("key count");
  in.Need(int64_t(count) * 64, "keys");
  if (count > load.maxKeyCount) load.maxKeyCount = count;
  if (count == 0) return;
  Ref<TSequence> sequence = New<TSequence>();
  sequence->animkeys.resize(size_t(count) * 7);
  float* key = sequence->animkeys.data();
  for (int k = 0; k < count; ++k, key += 7) {
    const Mat4f m = in.Matrix("key matrix");
    const Quatf q = m.Rotation();
    const float values[7] = {m.tx, m.ty, m.tz, q.x, q.y, q.z, q.w};
    std::memcpy(key, values, sizeof values);
  }
  entity->Animation().sequences.assign(1, sequence);
  entity->Animation().sequencelength[0] = count;
  entity->animMesh = entity->FindAnimMesh();
}

void ReadShape(ChunkData& in, TSurface* surface) {
  // The shape record may not read past its chunk.
  Ref<TShape> shape;
  if (auto* bytes = DownCast<TFileBytesStream>(in.Stream())) {
    const int64_t start = in.End() - in.Left();
    Ref<TRamStream> record = TRamStream::Create(const_cast<uint8_t*>(bytes->Bytes()) + start, in.Left(), true, false);
    shape = TShape::Load(record.get());
  } else {
    shape = TShape::Load(in.Stream());
  }
  if (shape && surface) surface->AdoptCollision(shape.get());
}

// A NODE, MESH or BONE: a new entity under the current one, placed by its matrix.
Ref<TEntity> BuildEntity(TGMFNode* node, ChunkData& in, TEntity* parent, GMFLoad& load) {
  const Mat4f m = in.Matrix("matrix");
  int boneIndex = 0;
  if (node->id == 4) {
    boneIndex = in.Int("bone index");
    // The slots are sized by the highest index: an absurd one would cost its memory.
    if (boneIndex >= kMaxBoneSlots)
      throw GMFDamage{"a BONE chunk has the bone index " + std::to_string(boneIndex) + ", above the highest of " +
                      std::to_string(kMaxBoneSlots - 1)};
  }
  Ref<TEntity> entity;
  if (node->id == 4) {
    entity = CreateBone(nullptr);
    load.boneCount += 1;
  } else {
    entity = CreateMesh(nullptr);
  }
  load.made.push_back(entity);
  if (parent) entity->SetParent(parent, 0);
  if (node->id == 4) {
    entity->animMatrixIndex = boneIndex;
    // A negative index sizes nothing; skinning skips it.
    if (boneIndex > load.maxBoneIndex) load.maxBoneIndex = boneIndex;
  }
  entity->quaternion = m.Rotation();
  entity->position->Set(m.Translation());
  entity->rotation->Set(entity->quaternion.ToEuler());
  entity->scale->Set(m.Scale());
  const Vec3f p = entity->position->Value();
  entity->SetPosition(&p.x, 0);
  const Mat4f world = entity->Matrix();
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(world.data()[i]))
      throw GMFDamage{"a " + TGMFNode::TagName(node->id) + " chunk places its entity out of range"};
  entity->bindposeinverse = std::make_shared<const Mat4f>(world.Inverse());
  return entity;
}

// Geometry from a file is drawn and collided only when every index names a vertex and
// every array holds one element per vertex: false, with a warning, for a surface that
// is to be dropped.
bool FinishSurface(TSurface* surface, GMFLoad& load) {
  if (surface->Check() != 1) {
    AppLog("Surface dropped from " + Quoted(load.path) + ": its indices or arrays do not match its " +
               std::to_string(surface->CountVertices()) + " vertices.",
           kLogWarning);
    return false;
  }
  // Collision and upload follow for the whole tree at the end of the load.
  surface->UpdateAABB();
  load.finished.insert(surface);
  load.changed.erase(surface);
  return true;
}

// The checked surfaces of the meshes of a tree, parents before children.
void CollectFinished(TEntity* entity, const GMFLoad& load, std::vector<TSurface*>& out) {
  if (auto* mesh = DownCast<TMesh>(entity))
    for (const Ref<TSurface>& s : mesh->surfaces_)
      if (load.finished.count(s.get())) out.push_back(s.get());
  for (Object* o : entity->Kids()) CollectFinished(static_cast<TEntity*>(o), load, out);
}

}  // namespace

Ref<TMesh> TGMFMeshLoader::Load(const std::string& path) { return LoadGMFMesh(path); }

std::string StripTagPrefix(const std::string& name) {
  const size_t first = name.find("::");
  if (first == std::string::npos) return name;
  const size_t next = name.find("::", first + 2);
  return name.substr(first + 2, next == std::string::npos ? std::string::npos : next - first - 2);
}

Ref<TMaterial> LoadGMFMaterial(const std::string& name, const std::string& folder) {
  const std::string file = StripExt(StripDir(StripTagPrefix(name))) + ".mat";
  if (Ref<TMaterial> m = LoadMaterial(folder + "/" + file, kLoadQuiet)) return m;
  if (Ref<TMaterial> m = LoadMaterial("abstract::" + file, kLoadQuiet)) return m;
  AppLog("Failed to load material " + Quoted(file) + ".", kLogWarning);
  return nullptr;
}

Ref<Object> BuildGMFNode(TGMFNode* node, Object* current, GMFLoad& load) {
  if (!node) return current;
  ChunkData in(node);
  Ref<Object> result(current);
  TMesh* mesh = DownCast<TMesh>(current);
  TSurface* surface = DownCast<TSurface>(current);
  TEntity* entity = DownCast<TEntity>(current);
  Ref<TSurface> made;  // a new surface, joining its mesh once it is checked

  switch (node->id) {
    case 1:
      if (in.Int("version") != 1) {
        Notify("File version not supported,");
        return nullptr;
      }
      break;
    case 2:
    case 3:
    case 4: result = BuildEntity(node, in, entity, load); break;
    case 5:
      if (surface) ReadVertexArray(in, surface, load);
      break;
    case 6:
      if (surface) ReadIndexArray(in, surface);
      break;
    case 7:
      if (entity || surface) ReadProperties(in, entity, surface, load);
      break;
    case 8:
      if (entity) ReadAnimationKeys(in, entity, load);
      break;
    case 9:
      if (entity) {
        AABBf box;
        in.Floats(&box.x0, 13, "box");
        entity->localaabb = New<TAABB>(box);
      }
      break;
    case 10:
      if (load.animationOnly) return current;
      made = New<TSurface>();
      result = made;
      break;
    case 11: ReadShape(in, surface); break;
    default: break;
  }

  if (surface && (node->id == 5 || node->id == 6 || node->id == 11) && load.finished.count(surface))
    load.changed.insert(surface);

  // The first child's result becomes the current object of a chunk that has none (the
  // root FILE chunk), and so the parent of its later children.
  for (const Ref<TGMFNode>& child : node->subnodes) {
    Ref<Object> r = BuildGMFNode(child.get(), result.get(), load);
    if (!result) result = r;
  }

  if (made) {
    if (!FinishSurface(made.get(), load)) return nullptr;
    if (mesh) {
      mesh->AdoptSurface(made.get());
      // Later chunks reach only a surface outside any mesh (the root's): this one's tree
      // can be built while the load goes on.
      if (load.trees) load.trees->Start(made.get());
    }
  } else if (node->id == 3) {
    auto* m = static_cast<TMesh*>(result.get());
    m->UpdateLocalAABB();
    m->UpdateAABB();
    if (load.boneCount != 0 && m->CountSurfaces() > 0) m->EnableQueries();
  } else if (node->id == 2) {
    static_cast<TEntity*>(result.get())->UpdateAABB();
  }
  return result;
}

void ApplyGMFBoneCount(TEntity* entity, const GMFLoad& load) {
  const int slots = load.maxBoneIndex + 1;
  entity->bonecount = slots;
  if (auto* mesh = DownCast<TMesh>(entity)) {
    for (const Ref<TSurface>& s : mesh->surfaces_) s->bonecount = slots;
  }
  entity->Animation().sequencelength[0] = load.maxKeyCount;
  for (Object* o : entity->Kids()) ApplyGMFBoneCount(static_cast<TEntity*>(o), load);
}

Ref<TMesh> LoadGMFMesh(const std::string& path) {
  GMFLoad load;
  return LoadGMFMesh(path, load);
}

Ref<TMesh> LoadGMFMesh(const std::string& path, GMFLoad& load) {
  load.path = path;
  load.folder = ExtractDir(AbstractPath(path));
  load.boneCount = load.maxBoneIndex = load.maxKeyCount = 0;
  load.finished.clear();
  load.changed.clear();
  load.animationOnly = load.animationOnly || gmfAnimationOnly != 0;
  load.made.clear();
  Ref<TGMFNode> root = LoadGMFFile(path, 0);
  if (!root) return nullptr;
  // The file's bytes go when the build is done, however it ends: the chunks that point
  // into them wait for the next collection.
  struct FileCloser {
    Ref<TStream> file;
    ~FileCloser() {
      if (file) file->Close();
    }
  } closer{root->data};
  SurfaceTreeBuilds trees;
  load.trees = load.finishSurfaces ? &trees : nullptr;

  // Whatever fails below frees what was built: no half-made tree is left in the world.
  auto fail = [&load, &trees]() -> Ref<TMesh> {
    trees.Abandon();  // no worker reads a surface that is freed
    load.trees = nullptr;
    for (size_t i = load.made.size(); i-- > 0;)  // newest first
      if (!load.made[i]->IsFreed()) load.made[i]->Free();
    load.made.clear();
    return nullptr;
  };
  Ref<Object> built;
  try {
    built = BuildGMFNode(root.get(), nullptr, load);
  } catch (const GMFDamage& e) {
    AppLog("Failed to read GMF file " + Quoted(path) + ": " + e.reason + ".", kLogWarning);
    return fail();
  } catch (const StreamReadError& e) {
    AppLog("Failed to read GMF file " + Quoted(path) + ": " + e.Message() + ".", kLogWarning);
    return fail();
  }
  root = nullptr;

  Ref<TMesh> mesh;
  if (auto* surface = DownCast<TSurface>(built.get())) {
    // The file's first object was a surface outside any mesh; the root's later chunks
    // may have changed it since it was finished.
    if (load.changed.count(surface) && !FinishSurface(surface, load)) return fail();
    mesh = CreateMesh(nullptr);
    load.made.emplace_back(mesh);
    mesh->SetKey("name", "Root");
    mesh->AdoptSurface(surface);
    mesh->UpdateLocalAABB();
  } else {
    mesh = DownCast<TMesh>(built.get());
  }
  if (!mesh) return fail();
  if (load.boneCount > kMaxBones) {
    AppLog("Mesh exceeds maximum number of bones (256 allow, mesh has " + std::to_string(load.boneCount) + ").",
           kLogWarning);
    return fail();
  }
  // Only the tree that is handed out stays; anything else the file made goes.
  for (const Ref<TEntity>& e : load.made) {
    bool inTree = false;
    for (TEntity* a = e.get(); a && !inTree; a = a->parent.get()) inTree = a == mesh.get();
    if (!inTree && !e->IsFreed()) e->Free();
  }
  load.made.clear();
  if (load.finishSurfaces) {
    // Each surface's Update(0), less the bounds it has: the collision trees of large
    // surfaces, started as they were read, are built on worker threads while this
    // thread uploads the arrays.
    std::vector<TSurface*> surfaces;
    CollectFinished(mesh.get(), load, surfaces);
    trees.Finish(surfaces);
  }
  load.trees = nullptr;
  if (load.boneCount != 0) mesh->EnableQueries();
  ApplyGMFBoneCount(mesh.get(), load);
  mesh->bonecount = load.maxBoneIndex + 1;
  mesh->UpdateMatrix(1);
  return mesh;
}

}  // namespace gh
