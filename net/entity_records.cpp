/*
 * Serialises entities for the network and turns received records back into entities. An entity
 * record holds the id, the class code, a model file name or a controller's height and radius, then
 * position and rotation. A motion record holds the id, a snap byte, position and rotation. Each
 * reader consumes fields in the order its writer emits them. IsFinite screens received numbers,
 * and MakeRecordEntity loads or creates an entity only after checking the model name or the
 * controller size.
 */
#include "net/entity_records.h"

#include <cmath>

#include "assets/model.h"
#include "assets/model_reference.h"
#include "foundation/abstract_file_system.h"
#include "math/quat.h"
#include "physics/controller.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace gh {

namespace {

void WriteVec(TPacket* packet, const Vec3f& v) {
  packet->WriteFloat(v.x);
  packet->WriteFloat(v.y);
  packet->WriteFloat(v.z);
}

Vec3f ReadVec(TPacket* packet) {
  Vec3f v;
  v.x = packet->ReadFloat();
  v.y = packet->ReadFloat();
  v.z = packet->ReadFloat();
  return v;
}

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A model name from the wire: a bare ".gmf" file name that the abstract file system knows.
bool AcceptableModelName(const std::string& name) {
  // The name needs a case-insensitive .gmf ending with at least one character before it: "a.gmf"
  // passes, ".gmf" does not.
  if (name.size() < 5 || !EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".gmf")) return false;
  // Separators and colons are refused, so the name can only refer to a file directly under the
  // abstract:: lookup.
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  return !AbstractPath("abstract::" + name).empty();
}

}  // namespace

bool CanSendEntity(TEntity* entity) {
  if (!entity) return false;
  // The class code and the object's actual type must agree.
  switch (entity->GetClass()) {
    case kNetClassModel: return DownCast<TModel>(entity) != nullptr;
    case kNetClassController: return DownCast<TController>(entity) != nullptr;
    default: return false;
  }
}

void WriteEntityRecord(TPacket* packet, TEntity* entity, int id) {
  const int classcode = entity->GetClass();
  packet->WriteInt(id);
  packet->WriteInt(classcode);
  // Anything that is not a model is written as a controller; CanSendEntity limits the classes to
  // these two.
  if (classcode == kNetClassModel) {
    auto* model = DownCast<TModel>(entity);
    packet->WriteLine(model && model->reference ? StripDir(model->reference->path) : std::string());
  } else {
    auto* controller = DownCast<TController>(entity);
    packet->WriteFloat(controller ? controller->height : 0.0f);
    packet->WriteFloat(controller ? controller->radius : 0.0f);
  }
  WriteVec(packet, entity->WorldPosition());
  entity->RefreshLocalOrientation();
  WriteVec(packet, entity->rotation ? entity->rotation->Value() : Vec3f{});
}

void ReadEntityRecord(TPacket* packet, EntityRecord& record) {
  record.id = packet->ReadInt();
  record.classcode = packet->ReadInt();
  // Cleared so that a reused record carries no model name over from an earlier read.
  record.model.clear();
  if (record.classcode == kNetClassModel) {
    record.model = packet->ReadLine();
  } else if (record.classcode == kNetClassController) {
    record.height = packet->ReadFloat();
    record.radius = packet->ReadFloat();
  } else {
    // An unknown class reads only the two ints and leaves position and rotation as they were.
    return;
  }
  record.position = ReadVec(packet);
  record.rotation = ReadVec(packet);
}

void WriteMotionRecord(TPacket* packet, int id, int snap, const Vec3f& position, const Vec3f& rotation) {
  packet->WriteInt(id);
  packet->WriteByte(snap);
  WriteVec(packet, position);
  WriteVec(packet, rotation);
}

void ReadMotionRecord(TPacket* packet, MotionRecord& record) {
  record.id = packet->ReadInt();
  record.snap = packet->ReadByte();
  record.position = ReadVec(packet);
  record.rotation = ReadVec(packet);
}

// NaN or infinite values from the wire fail this check.
bool IsFinite(const EntityRecord& record) {
  return Finite(record.position) && Finite(record.rotation) && std::isfinite(record.height) &&
         std::isfinite(record.radius);
}

bool IsFinite(const MotionRecord& record) { return Finite(record.position) && Finite(record.rotation); }

Ref<TEntity> MakeRecordEntity(const EntityRecord& record, std::string& why) {
  Ref<TEntity> entity;
  try {
    if (record.classcode == kNetClassModel) {
      if (!AcceptableModelName(record.model)) {
        why = "Refused model \"" + record.model + "\"";
        return nullptr;
      }
      entity = LoadModel("abstract::" + record.model, nullptr);
      if (!entity) {
        why = "Failed to load model \"" + record.model + "\"";
        return nullptr;
      }
      // Remote models get mass 0 and the same collision type as remote controllers.
      if (TBody* body = DownCast<TBody>(entity.get())) body->SetMass(0);
      entity->SetCollisionType(1, 0);
    } else {
      // The condition is written as a negation so that NaN sizes are refused as well, since every
      // comparison with NaN is false.
      if (!(record.height > 0 && record.radius > 0)) {
        why = "Refused controller size";
        return nullptr;
      }
      entity = CreateController(record.height, record.radius, 0.5f, 45.0f, 0.0f);
      if (!entity) {
        why = "Failed to make a controller";
        return nullptr;
      }
      entity->SetCollisionType(1, 0);
    }
  } catch (const EngineError& e) {
    // Remote data must not end the program: no current world, a damaged file, ...
    if (entity) entity->Free();
    why = e.Message();
    return nullptr;
  }
  return entity;
}

}  // namespace gh
