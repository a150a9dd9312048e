/*
 * Timed messages live on the world's queuedmessages list; each world update walks it, delivering
 * those that are due and dropping those whose receiver is gone, while Free unlinks a message from
 * the queue.
 */
#include "scene/entity_message.h"

#include "foundation/app_time.h"
#include "scene/entity.h"
#include "scene/world.h"

namespace gh {

Ref<TEntityMessage> TEntityMessage::Create(TEntity* entity, const std::string& name, Object* extra, int64_t time) {
  Ref<TEntityMessage> m = New<TEntityMessage>();
  m->entity = entity;
  m->name = name;
  m->extra = extra;
  m->time = time;
  m->link = entity->world->queuedmessages->AddFirst(m.get());
  return m;
}

int TEntityMessage::Free() {
  entity = nullptr;
  if (link) {
    link->Remove();
    link = nullptr;
  }
  return 0;
}

int TEntityMessage::Update(TWorld* world) {
  const float now = AppTime();
  for (TLink* l = world->queuedmessages->FirstLink(); l;) {
    // The next link is read and the current one held before delivery, because Free removes the
    // current link.
    Ref<TLink> current(l);
    l = l->NextLink();
    Ref<TEntityMessage> m(DownCast<TEntityMessage>(current->Value()));
    if (!m) continue;
    if (!m->entity || m->entity->valid == 0) {
      m->Free();
    } else if (!(now < static_cast<double>(m->time))) {
      // Keeps the receiver alive while its handler runs.
      Ref<TEntity> receiver = m->entity;
      receiver->SendMessage_(m->name, m->extra.get(), 0);
      m->Free();
    }
  }
  return 0;
}

}  // namespace gh
