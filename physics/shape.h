#pragma once
// Collision shapes: TShape wraps one collision of the physics library, made in the
// process-wide shape world, shared by any number of bodies; and the shape file, the int
// 220 followed by the library's serialized collision (".phy" caches of models, shape
// files of bodies, records embedded in surface records and model files).
#include <string>
#include <vector>

#include "foundation/engine_globals.h"
#include "physics/layer/physics_api.h"
#include "platform/object.h"
#include "platform/stream.h"

namespace gh {

// The shape world, made on first need (the first TShape or TSurface). It needs the
// physics library; when that cannot be loaded there is no shape world (null) and
// shapes have no collision.
TNewtonWorld* EnsureShapeWorld();

class TShape : public Object {
  GH_OBJECT(TShape, Object)

public:
  static constexpr int NEWTONSERIALIZATIONVERSION = 220;

  TShape();
  ~TShape() override;

  // Takes the collision out of the library's cache of identical collisions.
  virtual void MakeUnique();
  // Gives the collision back to the library; newtonCollision becomes 0.
  virtual void Free();
  // A shape read from a stream (left open, positioned after the record) or a path or URL
  // (opened and closed here). Null when the source cannot be opened, the record does not
  // begin with 220, or the record is damaged or truncated.
  static Ref<TShape> Load(Object* source);
  static Ref<TShape> Load(const std::string& path);
  // Writes the shape file to a stream (left open) or a path or URL. A plain file is
  // written under a temporary name and renamed when complete, so an interrupted save
  // never leaves a partial file. 0 when the target cannot be opened (or the shape has
  // no collision to write), else 1. A failing write raises "Error writing to stream".
  virtual int Save(Object* target);
  int Save(const std::string& path);

  TNewtonCollision* newtonCollision = nullptr;

private:
  int SaveTo(TStream* stream);
};

// Module functions.
Ref<TShape> LoadShape(Object* source);
Ref<TShape> LoadShape(const std::string& path);
int SaveShape(TShape* shape, Object* target);
int SaveShape(TShape* shape, const std::string& path);

// Shape constructors: each makes a new shape with shape id 0. Sizes are full sizes; the
// axial shapes stand upright along y, optionally raised by `offset` (three floats).
Ref<TShape> CreateShapeBox(float x, float y, float z);
// offsetMatrix: 16 floats, or null for none.
Ref<TShape> CreateShapeSphere(float radius, const float* offsetMatrix = nullptr);
Ref<TShape> CreateShapeCylinder(float radius, float height, const float* offset = nullptr);
Ref<TShape> CreateShapeChamferCylinder(float radius, float height, const float* offset = nullptr);
Ref<TShape> CreateShapeCapsule(float radius, float height, const float* offset = nullptr);
Ref<TShape> CreateShapeCone(float radius, float height);
// The union of the first count shapes; Null when count exceeds the list or any of them
// has no collision (checked before anything is made).
Ref<TShape> CreateShapeCompound(const std::vector<Ref<TShape>>& shapes, int count);
Ref<TShape> CreateShapeNull();

// The library callbacks of shape files. The handle of the read callback is the stream
// being read; the write callback writes to shapesavestream.
int ShapeReadCallback(void* handle, void* buffer, int size);
int ShapeWriteCallback(void* handle, const void* buffer, int size);

}  // namespace gh
