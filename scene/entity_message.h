#pragma once
// A timed entity message (SendMessage with a delay): queued at the front of the world's
// message list and delivered by the world update once its time has come.
#include <cstdint>
#include <string>

#include "platform/list.h"
#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

class TWorld;

class TEntityMessage : public Object {
  GH_OBJECT(TEntityMessage, Object)

public:
  Ref<TLink> link;  // in the world's queuedmessages
  Ref<TEntity> entity;
  std::string name;
  Ref<Object> extra;
  int64_t time = 0;  // application time (milliseconds) at which it is due

  // Drops the receiver and leaves the queue.
  virtual int Free();
  // Delivers the world's messages whose time has come (newest first) and drops those
  // whose receiver was freed; the others stay queued. Once per world update.
  static int Update(TWorld* world);
  // Queues a message for the entity in the entity's world.
  static Ref<TEntityMessage> Create(TEntity* entity, const std::string& name, Object* extra, int64_t time);
};

}  // namespace gh
