#pragma once
// TPivot: a transform node with nothing to draw, used to group and move other entities.
#include "scene/entity.h"

namespace gh {

class TPivot : public TEntity {
  GH_OBJECT(TPivot, TEntity)

public:
  // A pivot joins no group when it is made.
  TPivot();

  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  Ref<TEntity> Copy(int recursive) override;
};

// A new pivot in the current world, attached to parent (keeping its local values) when
// parent is not Null.
Ref<TPivot> CreatePivot(TEntity* parent);

}  // namespace gh
