/*
 * Wraps the physics library's collisions as reference-counted shapes, all made in one lazily
 * created shape world. Shapes come from the CreateShape constructors or from a shape file, which
 * is an int version followed by the library's serialized collision. Loading and saving run the
 * library's serializer with collection suspended, and the serializer calls back into
 * ShapeReadCallback and ShapeWriteCallback. A write error cannot leave the library as an
 * exception, so it is parked in shapewriteerror and raised after the library returns. Saving to a
 * plain file writes a temporary file and renames it over the target only once the write is
 * complete.
 */
#include "physics/shape.h"

#include <optional>

#include "physics/physics_library.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/string_object.h"

// Stays null until EnsureShapeWorld succeeds, and nothing here releases it; every collision made
// or freed in this file goes through it.
TNewtonWorld* gh::shapeworld = nullptr;

namespace gh {
namespace {

// The stream that Save is writing; one Save at a time.
Ref<TStream> shapesavestream;
// The error a write raised inside the library's serialization, raised again after it.
std::optional<std::string> shapewriteerror;

// Suspends automatic collection for a scope.
struct CollectionSuspended {
  CollectionSuspended() { GCSuspend(); }
  ~CollectionSuspended() { GCResume(); }
};

// The matrix that turns the library's x-axis shapes upright (onto y), raised by offset.
const float* Upright(const float* offset, float (&m)[16]) {
  const float rows[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(rows, rows + 16, m);
  // Without an offset the translation row stays at 0.
  if (offset) {
    m[12] = offset[0];
    m[13] = offset[1];
    m[14] = offset[2];
  }
  return m;
}

// A new shape whose collision `make` creates in the shape world.
template <class Make>
Ref<TShape> MakeShape(Make make) {
  Ref<TShape> shape = New<TShape>();
  if (shapeworld) {
    // The lambda runs only when a shape world exists; otherwise the shape keeps a null collision
    // and is still returned.
    shape->newtonCollision = make(shapeworld);
    // Each new collision is taken out of the library's cache of identical collisions, as Load does
    // for loaded ones.
    shape->MakeUnique();
  }
  return shape;
}

bool IsPlainFile(const std::string& url) {
  std::string protocol, rest;
  // SplitProtocol returns false when the path has no protocol, so "models/car.phy" counts as plain
  // and a URL with a protocol does not.
  return !SplitProtocol(url, protocol, rest);
}

}  // namespace

TNewtonWorld* EnsureShapeWorld() {
  // While the library cannot be loaded, each call tries again and returns null.
  if (!shapeworld && LoadNewton()) shapeworld = NewtonCreateShapeWorld();
  return shapeworld;
}

TShape::TShape() { EnsureShapeWorld(); }

TShape::~TShape() {
  try {
    // The call is qualified, so this class's Free runs directly.
    TShape::Free();
  } catch (const EngineError&) {
    // The library was unloaded (tests only): its collisions went with it.
  }
}

void TShape::MakeUnique() {
  if (shapeworld && newtonCollision) NewtonCollisionMakeUnique(shapeworld, newtonCollision);
}

void TShape::Free() {
  if (shapeworld && newtonCollision) {
    NewtonReleaseCollision(shapeworld, newtonCollision);
    newtonCollision = nullptr;
  }
}

int ShapeReadCallback(void* handle, void* buffer, int size) {
  // A short or failing read ends the record: the library then gives no collision.
  try {
    // The handle is the stream that Load passed to the library.
    static_cast<TStream*>(handle)->ReadBytes(buffer, size);
    return 1;
  } catch (const EngineError&) {
    return 0;
  }
}

int ShapeWriteCallback(void*, const void* buffer, int size) {
  // With no save in progress it reports failure to the library, which then stops writing.
  if (!shapesavestream) return 0;
  try {
    shapesavestream->WriteBytes(buffer, size);
    return 1;
  } catch (const EngineError& e) {
    // The exception is not let through the library's frames; SaveTo raises the kept message once
    // serialization has returned.
    shapewriteerror = e.Message();
    return 0;
  }
}

Ref<TShape> TShape::Load(Object* source) {
  // A string source is treated as a path or URL and goes through the overload that opens and
  // closes the stream.
  if (auto* text = DownCast<TString>(source)) return Load(text->text);
  auto* stream = DownCast<TStream>(source);
  if (!stream) return nullptr;
  int version = 0;
  try {
    // A stream too short to hold the version gives null instead of an error.
    version = stream->ReadInt();
  } catch (const EngineError&) {
    return nullptr;
  }
  // After a version mismatch the stream is left just past the int.
  if (version != NEWTONSERIALIZATIONVERSION || !EnsureShapeWorld()) return nullptr;
  Ref<TShape> shape = New<TShape>();
  {
    // The library reads through ShapeReadCallback during this call, so automatic collection is
    // held off until the call returns.
    CollectionSuspended suspended;
    shape->newtonCollision = NewtonCreateCollisionFromSerialization(shapeworld, ShapeReadCallback, stream);
  }
  // A damaged or truncated record drops the new shape and returns null.
  if (!shape->newtonCollision) return nullptr;
  shape->MakeUnique();
  return shape;
}

Ref<TShape> TShape::Load(const std::string& path) {
  Ref<TStream> stream = ReadStream(path);
  if (!stream) return nullptr;
  Ref<TShape> shape = Load(stream.get());
  // The stream is closed whether or not a shape was read.
  stream->Close();
  return shape;
}

// Callers check first that both the shape world and the collision exist. The version goes first,
// then the library's bytes, and each reaches the stream through ShapeWriteCallback.
int TShape::SaveTo(TStream* stream) {
  stream->WriteInt(NEWTONSERIALIZATIONVERSION);
  shapesavestream = stream;
  shapewriteerror.reset();
  {
    CollectionSuspended suspended;
    NewtonCollisionSerialize(shapeworld, newtonCollision, ShapeWriteCallback, nullptr);
  }
  // Cleared right away so that a later stray write callback fails.
  shapesavestream = nullptr;
  if (shapewriteerror) {
    const std::string message = *shapewriteerror;
    // Cleared before the message is passed on, so the next save starts with no error.
    shapewriteerror.reset();
    ScriptInputError(message);
  }
  return 1;
}

int TShape::Save(Object* target) {
  if (auto* text = DownCast<TString>(target)) return Save(text->text);
  auto* stream = DownCast<TStream>(target);
  // A target that is neither a string nor a stream, or a shape with no collision, gives 0.
  if (!stream || !shapeworld || !newtonCollision) return 0;
  return SaveTo(stream);
}

int TShape::Save(const std::string& path) {
  if (!shapeworld || !newtonCollision) return 0;
  if (!IsPlainFile(path)) {
    Ref<TStream> stream = WriteStream(path);
    if (!stream) return 0;
    struct Closer {
      TStream* s;
      // The stream is closed on every way out, including an exception from SaveTo.
      ~Closer() { s->Close(); }
    } closer{stream.get()};
    return SaveTo(stream.get());
  }
  // A plain file is written aside and put in place only when whole.
  const std::string target = ResolvePathForCreate(path);
  // For example, "cars/body.phy" is written as "cars/body.phy.tmp".
  const std::string partial = target + ".tmp";
  Ref<TStream> stream = WriteStream(partial);
  if (!stream) return 0;
  try {
    SaveTo(stream.get());
    // Buffered bytes that do not reach the disk fail the save too.
    if (stream->Close() != 0) throw StreamWriteError();
  } catch (...) {
    stream->Close();
    DeleteFile(partial);
    throw;
  }
  // A failed rename removes the temporary file and reports 0.
  if (!RenameFile(partial, target)) {
    DeleteFile(partial);
    return 0;
  }
  return 1;
}

Ref<TShape> LoadShape(Object* source) { return TShape::Load(source); }
Ref<TShape> LoadShape(const std::string& path) { return TShape::Load(path); }

// A null shape saves nothing and gives 0.
int SaveShape(TShape* shape, Object* target) { return shape ? shape->Save(target) : 0; }
int SaveShape(TShape* shape, const std::string& path) { return shape ? shape->Save(path) : 0; }

Ref<TShape> CreateShapeBox(float x, float y, float z) {
  return MakeShape([&](TNewtonWorld* w) { return NewtonCreateBox(w, x, y, z, 0, nullptr); });
}

Ref<TShape> CreateShapeSphere(float radius, const float* offsetMatrix) {
  // Unlike the axial shapes, the sphere takes a full 16-float matrix, and it is not turned
  // upright.
  return MakeShape([&](TNewtonWorld* w) { return NewtonCreateSphere(w, radius, radius, radius, 0, offsetMatrix); });
}

Ref<TShape> CreateShapeCylinder(float radius, float height, const float* offset) {
  // m outlives the call because MakeShape runs the lambda before returning. The upright matrix is
  // built only when a shape world exists.
  float m[16];
  return MakeShape([&](TNewtonWorld* w) { return NewtonCreateCylinder(w, radius, height, 0, Upright(offset, m)); });
}

Ref<TShape> CreateShapeChamferCylinder(float radius, float height, const float* offset) {
  float m[16];
  return MakeShape([&](TNewtonWorld* w) {
    return NewtonCreateChamferCylinder(w, radius, height, 0, Upright(offset, m));
  });
}

Ref<TShape> CreateShapeCapsule(float radius, float height, const float* offset) {
  float m[16];
  return MakeShape([&](TNewtonWorld* w) { return NewtonCreateCapsule(w, radius, height, 0, Upright(offset, m)); });
}

Ref<TShape> CreateShapeCone(float radius, float height) {
  float m[16];
  return MakeShape([&](TNewtonWorld* w) { return NewtonCreateCone(w, radius, height, 0, Upright(nullptr, m)); });
}

Ref<TShape> CreateShapeCompound(const std::vector<Ref<TShape>>& shapes, int count) {
  // For example, a count of 3 with two shapes in the list gives null, and so does a negative
  // count.
  if (count < 0 || static_cast<size_t>(count) > shapes.size()) return nullptr;
  std::vector<TNewtonCollision*> members;
  for (int i = 0; i < count; ++i) {
    // Every member is checked before the compound is made, so a bad entry makes nothing.
    if (!shapes[i] || !shapes[i]->newtonCollision) return nullptr;
    members.push_back(shapes[i]->newtonCollision);
  }
  return MakeShape([&](TNewtonWorld* w) { return NewtonCreateCompoundCollision(w, count, members.data(), 0); });
}

Ref<TShape> CreateShapeNull() {
  return MakeShape([](TNewtonWorld* w) { return NewtonCreateNull(w); });
}

}  // namespace gh
