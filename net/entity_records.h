#pragma once
// The entity and motion records of messages 16 and 17, and the kinds of entity that can
// travel: models (TModel, class code 4, sent by file name) and character controllers
// (TController, class code 65536, sent by height and radius).
#include <string>

#include "math/vector.h"
#include "net/packet.h"
#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

inline constexpr int kNetClassModel = 4;
inline constexpr int kNetClassController = 65536;
// Ids a remote end may use for its entities.
inline constexpr int kMaxNetworkId = 65535;

struct EntityRecord {
  int id = 0;
  int classcode = 0;
  std::string model;             // models: the file name
  float height = 0, radius = 0;  // controllers
  Vec3f position, rotation;
};

struct MotionRecord {
  int id = 0;
  int snap = 0;
  Vec3f position, rotation;
};

// False (nothing written) for an entity that is neither a TModel nor a TController.
bool CanSendEntity(TEntity* entity);
void WriteEntityRecord(TPacket* packet, TEntity* entity, int id);
// Reads one record; raises StreamReadError when the packet ends inside it. An unknown
// class code leaves the rest unread and gives classcode as read.
void ReadEntityRecord(TPacket* packet, EntityRecord& record);

void WriteMotionRecord(TPacket* packet, int id, int snap, const Vec3f& position, const Vec3f& rotation);
void ReadMotionRecord(TPacket* packet, MotionRecord& record);

// Every float of the record is finite.
bool IsFinite(const EntityRecord& record);
bool IsFinite(const MotionRecord& record);

// Makes the entity an entity record describes, in the current world: a model loaded
// from "abstract::" + its file name (only a ".gmf" file that resolves), or a character
// controller. Null, with the reason in `why`, when it cannot be made.
Ref<TEntity> MakeRecordEntity(const EntityRecord& record, std::string& why);

}  // namespace gh
