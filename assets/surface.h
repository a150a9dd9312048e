#pragma once
// TSurface: the engine's unit of renderable geometry. Per-vertex attribute arrays
// (positions, normals, two texture-coordinate sets, colours, tangents, binormals, bone
// indices and weights), one index array of triangles, a material, the bounding box of the
// positions and the surface's own triangle-tree collision in the shape world.
//
// Its operations are spread over files by concern: surface.cpp (record, construction,
// bounds), surface_record.cpp (the binary surface record), surface_editing.cpp (vertices
// and indices), surface_drawing.cpp (GPU buffers and draws), surface_normals.cpp
// (normals and tangents), surface_slicing.cpp (checks, planes, slicing) and
// surface_geometry.cpp (collision, ray casts, mapping, transforms, extraction).
//
// Arrays appear lazily: the first vertex makes the position array; normals, texture
// sets and colours appear at the first value that is not their default (zero normals
// and texture coordinates, opaque white), and earlier vertices then read as that
// default. Every array that exists holds one element per vertex, bone arrays included.
//
// Indices: arrays the engine makes are 16-bit and widen to 32 bits once a value passes
// 65535; arrays from model files keep their width (8, 16 or 32 bits) and widen only when
// an appended value needs it. Index and vertex numbers from scripts are checked: a read
// out of range gives the attribute's default, a write out of range does nothing. A
// surface whose indices reach past its vertices is neither drawn nor given a collision
// (one warning).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/batch.h"
#include "assets/material.h"
#include "assets/vertex_array.h"
#include "math/box.h"
#include "math/plane.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "math/vector.h"
#include "physics/shape.h"
#include "platform/object.h"
#include "platform/worker_threads.h"

struct TNewtonCollision;

namespace gh {

class TBody;
class TMesh;

// The attributes of the binary surface record, as bits of its flags, in record order.
enum SurfaceRecordFlags {
  kRecordPositions = 0x1,
  kRecordNormals = 0x2,
  kRecordTexCoords0 = 0x4,
  kRecordTexCoords1 = 0x8,
  kRecordColors = 0x10,
  kRecordBinormals = 0x20,
  kRecordTangents = 0x40,
  kRecordBoneIndices = 0x80,
  kRecordBoneWeights = 0x100,
  kRecordCollision = 0x200,
};

// The settings of one attribute array, whoever creates it: the record flag that stands
// for it, GL client array, component type and count, texture unit, bytes per vertex.
struct SurfaceAttribute {
  int flag;
  int target;
  int type;
  int coordinates;
  int textureunit;
  int bytes;
};
// The nine attributes in record order (binormals before tangents).
const std::array<SurfaceAttribute, 9>& SurfaceAttributes();

class TSurface : public Object {
  GH_OBJECT(TSurface, Object)

public:
  static constexpr int texCoordSets = 2;
  static constexpr int PickDriver = 1;

  // Makes the shape world when it does not exist yet.
  TSurface();
  ~TSurface() override;

  Ref<TMaterial> material;
  Ref<TElementArray> indicearray;
  Ref<TVertexArray> vertexarray;
  Ref<TVertexArray> normalarray;
  std::array<Ref<TVertexArray>, texCoordSets> texcoordarray;
  Ref<TVertexArray> colorarray;
  Ref<TVertexArray> tangentarray;
  Ref<TVertexArray> binormalarray;
  Ref<TVertexArray> boneindicearray;
  Ref<TVertexArray> boneweightarray;
  Ref<TAABB> aabb;                              // bounds of the positions, own coordinates
  TNewtonCollision* newtonCollision = nullptr;  // the triangle tree, in the shape world
  int Mode = kGLTriangles;
  int drawinstanced = 1;
  Ref<TBatch> batch;
  std::string preferredMaterialName;  // the name of the first material painted
  int updateCollisionNeeded = 1;
  int bonecount = 0;

  // ---- Record, construction and bounds (surface.cpp, surface_record.cpp) ---------------
  // Reads one binary surface record from a stream (left open, positioned after the
  // record) or a path (opened and closed here) into a new surface, appended to mesh (a
  // surface of no mesh when mesh is Null). A damaged record gives Null with a warning
  // and leaves mesh as it was.
  static Ref<TSurface> Load(Object* url, TMesh* mesh);
  // Writes the surface as one record; 0 when the target cannot be opened or the surface
  // cannot be written faithfully (indices above 65535, arrays of other element sizes).
  virtual int Save(Object* url);
  // Drops every array, the box and the collision; material, mode, batch stay.
  virtual int Clear();
  virtual int CountVertices();
  // Bytes per index of the index array; 0 without one.
  virtual int IndiceSize();
  virtual int Paint(TMaterial* material);
  // Bounds, collision, tangents when asked, then every array uploaded anew.
  virtual int Update(int tangents);
  virtual int UpdateAABB();

  // ---- Geometry operations (surface_geometry.cpp) --------------------------------------
  // A convex hull of the stored positions (matrix unused); Null below 4 vertices or when
  // the points make no hull.
  virtual Ref<TShape> ToHull(TMat4* matrix);
  // A triangle tree of every triangle, carried by matrix when given; Null without
  // triangles.
  virtual Ref<TShape> ToShape(TMat4* matrix);
  virtual Ref<TBody> ToBody(int hull);
  virtual int BoxMap(TVec2* scale, TVec3* offset);
  virtual int AddToShape(TShape* shape, TMat4* matrix);
  virtual int UpdateCollision();
  // The segment p0-p1 (own coordinates) against the surface's collision, rebuilt first
  // when stale: 0 for no hit, else 1 + the triangle hit, with position and normal (when
  // given) written.
  virtual int RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest);
  static int TriangleNormal(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
                            TVec3* result);
  virtual int NewtonRayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest);
  virtual int VexmoorRaycast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest);
  virtual int NewtonUpdateCollision();
  // NewtonUpdateCollision in three steps, so that loading can build many surfaces' trees
  // on worker threads (UpdateLoadedSurfaces): Start releases the collision and makes an
  // empty tree (Null when there is nothing to build); Fill adds the triangles and builds
  // it, reading only the positions and indices (which nothing may change meanwhile) and
  // touching nothing but the tree, so any thread may run it; Finish gives the surface the
  // tree. Start and Finish run on the caller's thread.
  TNewtonCollision* StartCollisionTree();
  void FillCollisionTree(TNewtonCollision* tree) const;
  void FinishCollisionTree(TNewtonCollision* tree);
  virtual int Flip();
  virtual int Translate(const float* v);
  virtual int Scale_(TVec3* v);
  virtual int Scale(const float* v);
  virtual int Translate_(TVec3* v);
  virtual int Rotate_(TVec3* v);
  virtual int TForm(TMat4* matrix);
  virtual int Rotate(const float* v);
  virtual int Extract(TAABB* box, TSurface* target, int maxcount);
  // Value forms of the ray cast for engine code (picking): the same result.
  int RayCast(const Vec3f& p0, const Vec3f& p1, Vec3f& position, Vec3f& normal);

  // ---- Editing (surface_editing.cpp) ----------------------------------------------------
  virtual int lua_AddVertex(TVec3* position, TVec3* normal, TVec2* texcoords0, TVec2* texcoords1);
  // Pointers to 3, 3, 2 and 2 floats; a null pointer counts as zeros.
  virtual int AddVertex(const float* position, const float* normal, const float* texcoords0, const float* texcoords1);
  virtual int AddVertex2(float x, float y, float z, float nx, float ny, float nz, float s0, float t0, float s1,
                         float t1, int r, int g, int b, int a);
  virtual int Add(TSurface* target, TMat4* matrix);
  virtual int FindVertex(float x, float y, float z, float nx, float ny, float nz, float s0, float t0, float s1,
                         float t1, int r, int g, int b, int a);
  virtual int AddIndice(int index);
  virtual int AddTriangle(int i0, int i1, int i2);
  virtual int TriangleVertex(int triangle, int corner);
  virtual int IndiceVertex(int i);
  virtual int CountTriangles();
  virtual int CountIndices();
  virtual int VertexPosition(int i, float x, float y, float z);
  virtual int VertexNormal(int i, float nx, float ny, float nz);
  virtual int VertexTexCoords(int i, float u, float v, int set);
  virtual int VertexColor(int i, int r, int g, int b, int a);
  virtual Ref<TVec3> GetVertexPosition(int i);
  virtual Ref<TVec3> GetVertexNormal(int i);
  virtual Ref<TVec3> GetVertexBinormal(int i);
  virtual Ref<TVec3> GetVertexTangent(int i);
  virtual Ref<TVec2> GetVertexTexCoords(int i, int set);
  virtual Ref<TVec4> GetVertexColor(int i);
  virtual int SetVertexPosition(int i, TVec3* v);
  virtual int SetVertexNormal(int i, TVec3* v);
  virtual int SetVertexBinormal(int i, TVec3* v);
  virtual int SetVertexTangent(int i, TVec3* v);
  virtual int SetVertexTexCoords(int i, TVec2* v, int set);
  virtual int SetVertexColor(int i, int r, int g, int b, int a);
  virtual float VertexX(int i);
  virtual float VertexY(int i);
  virtual float VertexZ(int i);
  virtual float VertexNX(int i);
  virtual float VertexNY(int i);
  virtual float VertexNZ(int i);
  virtual float VertexU(int i, int set);
  virtual float VertexV(int i, int set);
  virtual int VertexRed(int i);
  virtual int VertexGreen(int i);
  virtual int VertexBlue(int i);
  virtual int VertexAlpha(int i);

  // ---- Drawing, normals, tangents, checks and slicing ------------------------------------
  virtual int Check();
  virtual int IntersectsPlane(TPlane* plane);
  virtual int Lock();
  virtual int Unlock();
  virtual int Draw();
  virtual int ShadowBegin(int textured);
  virtual int DrawBegin();
  virtual int DrawMid();
  virtual int DrawEnd();
  virtual int ShadowEnd();
  virtual int UpdateNormals(int smooth);
  virtual int UpdateTangentsAndBinormals();
  virtual int Slice(TPlane* plane, TSurface* front, TSurface* back, int mode);
  static int SliceTriangle(TSurface* front, TSurface* back, TVec3* p0, TVec3* p1, TVec3* p2, TPlane* plane, int mode);
  // The value forms the engine's own loops use.
  int IntersectsPlane(const Planef& plane);
  static int SliceTriangle(TSurface* front, TSurface* back, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2,
                           const Planef& plane, int mode);

  // ---- Engine-side reads --------------------------------------------------------------
  // Vertex i's position (i must be a vertex: 0 <= i < CountVertices()).
  Vec3f Position(int i) const {
    const float* p = reinterpret_cast<const float*>(vertexarray->data->Buf()) + int64_t(i) * vertexarray->coordinates;
    return {p[0], p[1], vertexarray->coordinates > 2 ? p[2] : 0.0f};
  }
  // Index entry i at the index array's width (0 <= i < CountIndices()).
  uint32_t Index(int64_t i) const { return indicearray->Get(i); }
  bool HasVertex(int i) const { return i >= 0 && i < Vertices(); }
  // CountVertices without the call through the class record.
  int Vertices() const {
    if (!vertexarray) return 0;
    const int c = vertexarray->coordinates;
    if (c == 3) return static_cast<int>(vertexarray->data->Size() / 12);
    return c == 2 || c == 4 ? static_cast<int>(vertexarray->data->Size() / (4 * int64_t(c))) : 0;
  }
  // Whether every index names a vertex and every array holds one element per vertex,
  // so draws and collision builds can read them safely; warns once while it is not.
  bool Sound();
  // The index count and the index pointer a draw hands GL: once uploaded, what the
  // index buffer holds (indices appended since wait for the next Lock) with a null
  // pointer into it; before that, the bank. 0 without an index array.
  int DrawIndexCount(const void** indices) const;
  // Marks the geometry changed: collision stale, soundness to be checked again.
  void GeometryChanged() {
    updateCollisionNeeded = 1;
    soundness_ = Soundness::kUnknown;
  }
  // The array of a record flag bit (kRecordPositions ... kRecordBoneWeights), or the
  // slot that holds it.
  Ref<TVertexArray>& ArrayFor(int flag);
  // Creates the array of a record flag bit with the settings of its attribute, sized
  // to the vertex count, and returns it.
  TVertexArray* MakeArray(int flag, int vertices);

  // Takes over the shape's collision as the surface's own (the shape keeps none, so
  // freeing it keeps the collision) and marks it up to date. Nothing for a shape without
  // one.
  void AdoptCollision(TShape* shape);

  // Appends indices at the index array's width (made 16-bit when missing).
  void AppendIndex(int64_t index);
  void AppendIndices(const uint32_t* indices, int count);

private:
  enum class Soundness { kUnknown, kSound, kUnsound };

  void ReleaseCollision();
  template <class VertexFn, class IndexFn>
  void EachDrawArray(VertexFn vertex, IndexFn index);
  // Unlocks the array and sizes it to the vertex count (new elements zero). Arrays grow a
  // vertex at a time: room for twice as many keeps that linear.
  static void GrowArray(TVertexArray* array, int vertices) {
    if (array->buffer != 0) array->Unlock();
    TBank& bank = *array->data;
    const int64_t size = int64_t(vertices) * array->ElementSize();
    if (size > bank.Capacity()) bank.Reserve(size > 2 * bank.Capacity() ? size : 2 * bank.Capacity());
    bank.Resize(size);
  }
  // Component c of vertex i of a float array; 0 for a missing array or component.
  static float Component(const TVertexArray* array, int i, int c);
  // Channel 0..3 of vertex i's colour; 255 without colours or out of range.
  int ColorByte(int i, int channel);
  // Vertex i of a float array as three components; (0, 0, 0) out of range.
  Vec3f ReadVec3(const TVertexArray* array, int i);
  // Writes count floats into vertex i of the flag's array, creating the array unless
  // the values are all 0. Nothing for a vertex out of range.
  bool WriteFloats(int flag, int i, const float* values, int count, bool release);
  void WriteColor(int i, int r, int g, int b, int a, bool release);

  Soundness soundness_ = Soundness::kUnknown;
  bool unsoundWarned_ = false;
};

// The last steps of Update(0) for the surfaces of a load, whose bounds are current: the
// collision trees of large surfaces are built on worker threads, each started as soon as
// its surface is read (Start) while the load goes on, and Finish uploads every surface
// meanwhile, then hands each its tree. Each surface ends as its own Update(0) leaves
// it. Trees never handed over are released, once built, with the builds.
class SurfaceTreeBuilds {
public:
  SurfaceTreeBuilds() = default;
  ~SurfaceTreeBuilds();
  SurfaceTreeBuilds(const SurfaceTreeBuilds&) = delete;
  SurfaceTreeBuilds& operator=(const SurfaceTreeBuilds&) = delete;

  // Starts the surface's tree on a worker thread when it is large enough to be worth
  // one (true). Its positions and indices must not change until Finish.
  bool Start(TSurface* surface);
  // The surfaces' collision and upload: the trees started for them are handed over, the
  // others built here.
  void Finish(const std::vector<TSurface*>& surfaces);
  // Waits for the builds and releases their trees (a load that fails).
  void Abandon();

private:
  struct Started {
    Ref<TSurface> surface;  // kept while its tree is built, whatever the load frees
    TNewtonCollision* tree;
  };
  void ReleaseStarted();

  TaskGroup builds_;
  std::vector<Started> started_;
};

// Finish of surfaces that no load started: their collision and upload, the trees of
// large ones on worker threads.
void UpdateLoadedSurfaces(const std::vector<TSurface*>& surfaces);

}  // namespace gh
