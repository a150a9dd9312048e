#include "scene/listener.h"

#include "audio/audio_device.h"
#include "audio/openal_library.h"
#include "foundation/engine_globals.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {
namespace {

Ref<TListener> activelistener;

TListener* FirstVisible(TList* listeners) {
  if (!listeners) return nullptr;
  for (Object* o : *listeners) {
    auto* l = static_cast<TListener*>(o);
    if (!l->Hidden()) return l;
  }
  return nullptr;
}

}  // namespace

TListener::TListener() {
  SetClassKey("Listener");
  // No world is made without the audio library; should it have gone since, the listener
  // stays silent rather than fail half made.
  if (LoadOpenAL()) SetListenerMatrix(Matrix());
  // Listed and made the active listener once nothing can fail: a constructor that throws
  // (memory running out) leaves no entry behind.
  listenerlink = world->listeners->AddLast(this);
  activelistener = this;
}

int TListener::GetClass() { return kClassListener; }

TListener* TListener::GetFirst() { return currentworld ? FirstVisible(currentworld->listeners.get()) : nullptr; }

int TListener::FreeOne() {
  Ref<TListener> keep(this);
  if (listenerlink) {
    listenerlink->Remove();
    listenerlink = nullptr;
  }
  if (activelistener == this) activelistener = GetFirst();
  // The library's listener keeps the last place it was given.
  return TEntity::FreeOne();
}

int TListener::ShowUpdateOne() {
  SetListenerMatrix(Matrix());
  activelistener = this;
  return TEntity::ShowUpdateOne();
}

int TListener::HideUpdateOne() {
  if (world) {
    if (TListener* heard = FirstVisible(world->listeners.get())) SetListenerMatrix(heard->Matrix());
  }
  if (activelistener == this) activelistener = GetFirst();
  return TEntity::HideUpdateOne();
}

void TListener::MatrixUpdated() {
  if (!Hidden()) SetListenerMatrix(Matrix());
}

Ref<TLink> TListener::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  return g->listeners->AddLast(this);
}

Ref<TEntity> TListener::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TListener> copy = New<TListener>();
  CopyTo(copy.get(), recursive);
  return copy;
}

TListener* ActiveListener() { return activelistener.get(); }

Ref<TListener> CreateListener(TEntity* parent) {
  RequireLiveParent(parent, "CreateListener");
  Ref<TListener> listener = New<TListener>();
  if (parent) listener->SetParent(parent, 0);
  return listener;
}

}  // namespace gh
