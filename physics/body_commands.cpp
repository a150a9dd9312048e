/*
 * Script commands that make bodies and forward body calls. Every command that takes a body first
 * passes it through Required, which raises a script input error naming the command when the body
 * is null, and then calls the matching TBody member. The Create commands build a shape and go
 * through MakeBody. LoadBody shares one TBodyRef per resolved path through the body-reference
 * cache.
 */
#include "physics/body_commands.h"

#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/body_ref.h"
#include "physics/shape.h"
#include "platform/engine_error.h"

namespace gh {

namespace {

// The command name only shapes the error text; callers chain the member call onto the returned
// reference.
TBody& Required(TBody* body, const char* command) {
  if (!body) ScriptInputError(std::string(command) + ": argument 1 is nil or not a TBody.");
  return *body;
}

// The parent is checked before the shape becomes a body, so a refused parent leaves no body
// behind; with a null parent the body stays unattached.
Ref<TBody> MakeBody(const Ref<TShape>& shape, TEntity* parent, const char* command) {
  RequireLiveParent(parent, command);
  Ref<TBody> body = TBody::Create(shape.get());
  if (parent) body->SetParent(parent, 0);
  return body;
}

}  // namespace

// A cache hit skips both the log and the shape read: a second LoadBody of the same resolved path
// makes a new body from the cached reference's shape.
Ref<TBody> LoadBody(const std::string& path, TEntity* parent) {
  RequireLiveParent(parent, "LoadBody");
  const std::string p = AbstractPath(path);
  // The cached entry is used only for a non-empty resolved path; an empty one falls through to the
  // warning below, after "Loading body" has been logged.
  if (TBodyRef* cached = FindBodyRef(p); cached && !p.empty()) return cached->Instance(parent);
  AppLog("Loading body \"" + p + "\"...");
  if (p.empty()) {
    AppLog("Failed to load body \"" + p + "\". Path not found.", kLogWarning);
    return nullptr;
  }
  Ref<TShape> shape = LoadShape(p);
  if (!shape) {
    AppLog("Failed to load body \"" + p + "\".", kLogWarning);
    return nullptr;
  }
  // The reference is cached before its first instance, so FindBodyRef finds it for later loads;
  // Instance counts each body it makes in the reference's refcount.
  Ref<TBodyRef> reference = New<TBodyRef>();
  reference->path = p;
  reference->shape = shape;
  CacheBodyRef(reference.get());
  return reference->Instance(parent);
}

// A pivot is a body of the null shape and goes through the same parent check as the solid shapes.
Ref<TBody> CreateBodyPivot(TEntity* parent) { return MakeBody(CreateShapeNull(), parent, "CreateBodyPivot"); }

Ref<TBody> CreateBodyBox(float x, float y, float z, TEntity* parent) {
  return MakeBody(CreateShapeBox(x, y, z), parent, "CreateBodyBox");
}

Ref<TBody> CreateBodyCylinder(float radius, float height, TEntity* parent) {
  // The cylinder passes a null offset, unlike the controller's cylinder, which is lifted by half
  // its height.
  return MakeBody(CreateShapeCylinder(radius, height, nullptr), parent, "CreateBodyCylinder");
}

Ref<TBody> CreateBodyCone(float radius, float height, TEntity* parent) {
  return MakeBody(CreateShapeCone(radius, height), parent, "CreateBodyCone");
}

Ref<TBody> CreateBodySphere(float radius, TEntity* parent) {
  return MakeBody(CreateShapeSphere(radius, nullptr), parent, "CreateBodySphere");
}

Ref<TVec3> GetBodyVelocity(TBody* body, int global) { return Required(body, "GetBodyVelocity").GetVelocity(global); }

Ref<TVec3> GetBodyOmega(TBody* body, int global) { return Required(body, "GetBodyOmega").GetOmega(global); }

int SetBodyMass(TBody* body, float mass) { return Required(body, "SetBodyMass").SetMass(mass); }

float GetBodyMass(TBody* body) { return Required(body, "GetBodyMass").mass; }

int SweptCollision(TBody* body, int mode) { return Required(body, "SweptCollision").SetSweptCollisionMode(mode); }

int SetBodyGravityMode(TBody* body, int mode) { return Required(body, "SetBodyGravityMode").SetGravityMode(mode); }

int SetBodyStepMode(TBody* body, int mode) {
  // Step mode is a plain field with no setter call, so nothing else changes and the result is
  // always 0; the controller's ground probe skips bodies whose step mode is 0.
  Required(body, "SetBodyStepMode").stepmode = mode;
  return 0;
}

int SetBodyElasticity(TBody* body, float e) { return Required(body, "SetBodyElasticity").SetElasticity(e); }

int SetBodySoftness(TBody* body, float s) { return Required(body, "SetBodySoftness").SetSoftness(s); }

int BodyActive(TBody* body) { return Required(body, "BodyActive").Active(); }

int FreezeBody(TBody* body) { return Required(body, "FreezeBody").Freeze(); }

int UnfreezeBody(TBody* body) { return Required(body, "UnfreezeBody").Unfreeze(); }

int BodyFrozen(TBody* body) { return Required(body, "BodyFrozen").Frozen(); }

int SetBodyFriction(TBody* body, float s, float k) { return Required(body, "SetBodyFriction").SetFriction(s, k); }

int SetBodyDamping(TBody* body, float linear, float angular) {
  return Required(body, "SetBodyDamping").SetDamping(linear, angular);
}

int SetBodyBuoyancyMode(TBody* body, int mode) { return Required(body, "SetBodyBuoyancyMode").SetBuoyancyMode(mode); }

int ResetBody(TBody* body) { return Required(body, "ResetBody").Reset(); }

int SetBodyVelocity(TBody* body, const float* v, int global) {
  return Required(body, "SetBodyVelocity").SetVelocity(v, global);
}
int SetBodyOmega(TBody* body, const float* v, int global) {
  return Required(body, "SetBodyOmega").SetOmega(v, global);
}
int SetBodyForce(TBody* body, const float* v, int global) {
  return Required(body, "SetBodyForce").SetForce(v, global);
}
int SetBodyTorque(TBody* body, const float* v, int global) {
  return Required(body, "SetBodyTorque").SetTorque(v, global);
}
int AddBodyForce(TBody* body, const float* v, int global) {
  return Required(body, "AddBodyForce").AddForce(v, global);
}
int AddBodyTorque(TBody* body, const float* v, int global) {
  return Required(body, "AddBodyTorque").AddTorque(v, global);
}
int AddBodyForceAtPoint(TBody* body, TVec3* force, TVec3* point) {
  return Required(body, "AddBodyForceAtPoint").AddForceAtPoint(force, point);
}
int SetBodyMassCenter(TBody* body, TVec3* point) { return Required(body, "SetBodyMassCenter").SetMassCenter_(point); }
Ref<TVec3> CalcBodyOmega(TBody* body, TVec3* rotation, float factor) {
  return Required(body, "CalcBodyOmega").CalcOmega(rotation, factor);
}
Ref<TVec3> CalcBodyVelocity(TBody* body, TVec3* position, float factor) {
  return Required(body, "CalcBodyVelocity").CalcVelocity(position, factor);
}

}  // namespace gh
