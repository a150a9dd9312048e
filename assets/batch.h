#pragma once
// TBatch: for one surface, every placement of it queued for drawing in the current pass.
// Meshes add one instance per visible mesh; the camera pass draws the batch and then
// clears it. An instance is one 4 x 4 matrix (16 floats, translation in elements 12 to
// 14) whose elements 3, 7, 11 and 15 carry the instance colour instead of the fourth
// row. The arrays only grow, so a steady pass allocates nothing.
//
// This is the batch's bookkeeping; drawing it (instanced passes, the per-instance path,
// occlusion queries) belongs to the renderer.
#include <vector>

#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

class TVec4;

class TBatch : public Object {
  GH_OBJECT(TBatch, Object)

public:
  int maxinstances = 1;  // capacity of the instance arrays, in instances
  std::vector<float> instanceMatrix;                   // 16 floats per instance
  std::vector<const float*> instanceAnimMatrixArray;  // per instance: its bone matrices or null
  std::vector<Ref<TEntity>> instanceEntity;           // never filled by the batch itself
  int instance_count = 0;
  int iterator = 0;
  float sortdist = 0;
  int usematrix = 1;
  int useconditionalrender = 0;
  std::vector<int> query;  // occlusion query names, one per instance

  // instance_count 0, no entities, no conditional drawing; capacity and contents stay.
  virtual int Clear();
  // One instance: 16 floats, the instance's bone matrices (or null) and its colour
  // (Null for opaque white).
  virtual int AddInstance(const float* matrix, const float* bones, TVec4* colour);
  // n consecutive matrices, taken as they are (their fourth rows included).
  virtual int AddInstances(const float* matrices, int n);
};

}  // namespace gh
