#include "scene/entity_message.h"

#include "scene/entity.h"
#include "scene/world.h"

namespace gh {

Ref<TEntityMessage> TEntityMessage::Create(TEntity* entity, const std::string& name, Object* extra,
                                           int64_t time) {
  Ref<TEntityMessage> m = New<TEntityMessage>();
  m->entity = entity;
  m->name = name;
  m->extra = extra;
  m->time = time;
  m->link = entity->world->queuedmessages->AddFirst(m.get());
  return m;
}

}  // namespace gh
