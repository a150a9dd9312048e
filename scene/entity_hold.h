#pragma once
// Entities that an operation holds while scripts run inside it: a camera (or a light)
// through its render pass, where model hooks draw; an entity through SetMatrix, whose
// hooks run before the rest of its placing. A hook that frees a held entity, or one
// above it (which would free it too), gets its free done when the outermost hold ends:
// the operation never meets an entity freed under it, and the script's free still
// happens, just after the call that was using the entity returns.
namespace gh {

class TEntity;

class EntityHold {
public:
  explicit EntityHold(TEntity* entity);
  // Does the frees that waited when it is the last hold; the end of the program asked
  // for by one of them goes on from here.
  ~EntityHold() noexcept(false);
  EntityHold(const EntityHold&) = delete;
  EntityHold& operator=(const EntityHold&) = delete;

private:
  int errorsInFlight_;
};

// True when freeing the entity must wait for a hold (it is held, or one below it is);
// it is then remembered, and freed once no hold is left. TEntity::Free asks first,
// before anything is changed.
bool FreeWaitsForHold(TEntity* entity);

}  // namespace gh
