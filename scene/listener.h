#pragma once
// TListener: the entity sound is heard from. Whenever a visible listener's matrix
// changes, the audio library's listener takes its position and turn (SetListenerMatrix),
// so a listener parented to a camera follows it. With several visible listeners, the
// one that moved last is heard.
#include "scene/entity.h"

namespace gh {

class TListener : public TEntity {
  GH_OBJECT(TListener, TEntity)

public:
  // Joins the current world's listeners and becomes the heard one.
  TListener();

  Ref<TLink> listenerlink;  // in world.listeners (the specified field `link`)

  int FreeOne() override;
  int GetClass() override;
  int ShowUpdateOne() override;
  int HideUpdateOne() override;
  void MatrixUpdated() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  Ref<TEntity> Copy(int recursive) override;

  // The first listener of the current world that is not hidden, or Null.
  static TListener* GetFirst();
};

// The listener made, shown or picked last (Null when none).
TListener* ActiveListener();

// A new listener in the current world, attached to parent (keeping its local values)
// when parent is not Null.
Ref<TListener> CreateListener(TEntity* parent);

}  // namespace gh
