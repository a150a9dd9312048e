#pragma once
// Script-visible convex solid TSolid with its faces (TFace, a TPlane with vertex indices)
// and edges (TSolidEdge), and the two primitives cameras and lights build their volumes
// from. The arrays are the solid's data and scripts may read them; the algorithms are
// shared with the value ConvexSolid (math/solid_algorithms.h), so per-frame tests and
// moves allocate nothing. A vertex index outside the vertex array raises a runtime error.
#include <vector>

#include "math/taabb.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "platform/object.h"

namespace gh {

class TSolid;

class TFace : public TPlane {
  GH_OBJECT(TFace, TPlane)
public:
  std::vector<int> indices;  // vertex indices in boundary order

  // Negates the plane and reverses the boundary.
  int Invert() override;
  virtual int ContainsVertex(int i);
  // Recomputes the plane from the first three vertices and turns it outwards.
  virtual int Update(TSolid* solid);
};

class TSolidEdge : public Object {
  GH_OBJECT(TSolidEdge, Object)
public:
  int a = 0, b = 0;
  Ref<TFace> face0;  // the face whose addition created the edge
  Ref<TFace> face1;  // an earlier face holding both ends, or Null
};

class TSolid : public Object {
  GH_OBJECT(TSolid, Object)
public:
  std::vector<Ref<TFace>> face;
  std::vector<Ref<TSolidEdge>> solidedge;
  std::vector<Ref<TVec3>> vertex;
  Ref<TAABB> aabb = New<TAABB>();

  // Appends Vec3(x, y, z) and grows the box; returns the new vertex's index.
  virtual int AddVertex(float x, float y, float z);
  virtual int Translate(float x, float y, float z);
  // Rotates every vertex by FromYawPitchRoll(yaw, pitch, roll) about the origin.
  virtual int Rotate(float pitch, float yaw, float roll);
  // Multiplies every vertex component-wise, about the origin.
  virtual int Scale(float x, float y, float z);
  virtual int Update();
  // Sets a vertex in place and refreshes the box; with updateFaces non-zero the faces
  // holding it are recomputed.
  virtual int SetVertex(int index, float x, float y, float z, int updateFaces);
  virtual int UpdateFaces();
  virtual int UpdateAABB();
  // Adds an oriented face (either winding gives the same outward plane) and its new
  // edges; Null for fewer than three indices.
  virtual Ref<TFace> AddFace(std::vector<int> indices);
  virtual int FindEdge(int a, int b);
  virtual int IntersectsPoint(TVec3* p, float radius);
  virtual int IntersectsRay(TVec3* p0, TVec3* p1);
  virtual int ContainsAABB(TAABB* box);
  virtual int IntersectsSolid(TSolid* other);
  virtual int IntersectsAABB(TAABB* box);
  // Raises "Bad solid" when the centre of the solid's box is outside a face.
  virtual int Check();
};

Ref<TSolid> CreateSolidBox(float w, float h, float d);
Ref<TSolid> CreateSolidPyramid(float w, float h, float d);

}  // namespace gh
