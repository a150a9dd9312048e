#pragma once
// TBone (class code 64): a skeleton node of an animated mesh. Whenever its matrix changes
// it writes its skinning matrix into the mesh it animates; it has no box, body,
// callbacks or sounds to refresh and never enters the octree.
#include "scene/entity.h"

namespace gh {

class TBone : public TEntity {
  GH_OBJECT(TBone, TEntity)

public:
  // In the current world, in its root group.
  TBone();

  int GetClass() override;
  Ref<TEntity> Copy(int recursive) override;
  int DoUpdateMatrixStuff() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  int UpdateOctreeNode() override;
};

// A new bone in the current world, attached to parent (keeping its local values) when
// parent is not Null.
Ref<TBone> CreateBone(TEntity* parent);

}  // namespace gh
