#pragma once
// TBatch: for one surface, every placement of it queued for drawing in the current pass.
// Meshes add one instance per visible mesh; the camera pass draws the batch and then
// clears it. An instance is one 4 x 4 matrix (16 floats, translation in elements 12 to
// 14) whose elements 3, 7, 11 and 15 carry the instance colour instead of the fourth
// row. The arrays only grow, so a steady pass allocates nothing.
//
// Drawing (batch_draw.cpp): with hardware instancing, passes of MaxBatchSize instances,
// each one draw call with the matrices uploaded to the shader's `instancematrix` array;
// otherwise (skinned surfaces, no instancing, a material draw callback) one draw per
// instance, skinned instances with their bone matrices as rows of a float texture on
// unit 10. A material without a texture in slot 0 draws with white on unit 0.
#include <vector>

#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

class TSurface;
class TVec4;

class TBatch : public Object {
  GH_OBJECT(TBatch, Object)

public:
  ~TBatch() override;

  int maxinstances = 1;                               // capacity of the instance arrays, in instances
  std::vector<float> instanceMatrix;                  // 16 floats per instance
  std::vector<const float*> instanceAnimMatrixArray;  // per instance: its bone matrices or null
  std::vector<Ref<TEntity>> instanceEntity;           // never filled by the batch itself
  int instance_count = 0;
  int iterator = 0;
  float sortdist = 0;
  int usematrix = 1;
  int useconditionalrender = 0;
  std::vector<int> query;  // occlusion query names, one per instance
  // Per instance with bone matrices: how many bones its pointer holds (the upload
  // never reads past them).
  std::vector<int> instanceBoneCount;

  // instance_count 0, no entities, no conditional drawing; capacity and contents stay.
  virtual int Clear();
  // One instance: 16 floats, the instance's bone matrices (or null; boneCount of them,
  // -1 for as many as the surface has) and its colour (Null for opaque white).
  virtual int AddInstance(const float* matrix, const float* bones, TVec4* colour, int boneCount = -1);
  // n consecutive matrices, taken as they are (their fourth rows included).
  virtual int AddInstances(const float* matrices, int n);
  // 0 for a skinned surface (bone indices), without hardware instancing, or when the
  // surface's material has a draw callback; else 1.
  virtual int UseInstancing(TSurface* surface);
  // Draws every instance of the surface; shadow is 1 while a light draws its shadow
  // map. Nothing without instances, for an invisible material outside shadow maps, or
  // for a material that casts no shadow inside them. The caller clears the batch.
  virtual int Draw(TSurface* surface, int shadow);
  // One occlusion query per instance, on the surface's box placed by the instance; the
  // next Draw before a Clear makes each instance's draw depend on its query (where GL
  // can render conditionally).
  virtual int PerformQueries(TSurface* surface);
};

}  // namespace gh
