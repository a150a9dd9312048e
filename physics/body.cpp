// TBody: construction, the library body, mass, pose, settings, motion and queries.
// The library callbacks are in physics/body_callbacks.cpp.
#include "physics/body.h"

#include <cmath>
#include <cstring>
#include <random>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "physics/body_ref.h"
#include "physics/joint.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "scene/group.h"
#include "scene/space_transforms.h"
#include "scene/world.h"

namespace gh {

namespace {

// Seeded with a fixed value, so the phases repeat from run to run; the shared generator gives each
// new body the next draw in [0, 360).
float RandomWavePhase() {
  // Any spread will do: the phase only keeps neighbouring bodies from bobbing in step.
  static std::minstd_rand generator(360);
  return std::uniform_real_distribution<float>(0.0f, 360.0f)(generator);
}

Vec3f Read(TVec3* v, const char* function) {
  // A Null vector is reported through ScriptInputError, which names the calling function.
  if (!v) ScriptInputError(std::string(function) + ": the vector is Null");
  return v->Value();
}

Ref<TVec3> NewVector(const Vec3f& v) { return New<TVec3>(v); }

int TruncatedMass(float m) {
  // The old mass only decides whether the body was static; NaN counts as static.
  if (!(std::fabs(m) < 2.0e9f)) return std::isnan(m) ? 0 : 1;
  // Truncates toward zero: 2.7 gives 2 and -3.7 gives -3.
  return static_cast<int>(m);
}

}  // namespace

void SetLibraryBodyMatrix(void* body, const float* matrix) {
  NewtonBodySetMatrix(static_cast<TNewtonBody*>(body), matrix);
}

void GetLibraryBodyMatrix(void* body, float* matrix) { NewtonBodyGetMatrix(static_cast<TNewtonBody*>(body), matrix); }

void DestroyLibraryBody(TWorld* world, void* body) {
  // Without the library, or without its world, there is nothing left to destroy.
  if (!NewtonLoaded() || !world || !world->newtonWorld) return;
  auto* b = static_cast<TNewtonBody*>(body);
  // Cleared before destruction, so the library body's user data no longer points at the TBody.
  NewtonBodySetUserData(b, nullptr);
  NewtonDestroyBody(world->newtonWorld, b);
}

TBody* BodyOfLibraryBody(const TNewtonBody* body) {
  if (!body) return nullptr;
  // CreateNewtonBody stores the user data as an Object*, so it is cast back through Object* before
  // DownCast, which yields Null for an object that is not a body.
  return DownCast<TBody>(static_cast<Object*>(NewtonBodyGetUserData(body)));
}

TEntity* EntityOfLibraryBody(const TNewtonBody* body) {
  if (!body) return nullptr;
  return DownCast<TEntity>(static_cast<Object*>(NewtonBodyGetUserData(body)));
}

// ---- Construction and lifetime ----------------------------------------------------------

TBody::TBody() {
  buoyancyoffset = RandomWavePhase();
  SetClassKey("Body");
  useSceneGraph = 0;
  // A new body starts in the root group of its world.
  SetGroup(world->root.get(), 0);
  ispickable = 1;
  // Listed once nothing can fail: a constructor that throws (memory running out) leaves
  // no entry behind.
  bodylink = world->bodies->AddFirst(this);
}

// A kind whose own constructor failed leaves the list it joined as a body.
TBody::~TBody() { DropLink(bodylink); }

int TBody::GetClass() { return kClassBody; }

// A Null shape gives a body without a library body.
Ref<TBody> TBody::Create(TShape* shape) {
  Ref<TBody> body = New<TBody>();
  body->CreateNewtonBody(shape);
  return body;
}

int TBody::CreateNewtonBody(TShape* newShape) {
  // A shapeless body (NewTBody, or a copy of one) gets no library body.
  if (!newShape || !newShape->newtonCollision || !world || !world->newtonWorld) return 0;
  // Any previous library body is destroyed first, so a body never has two.
  FreeNewtonBody();
  TNewtonBody* b = NewtonCreateBody(world->newtonWorld, newShape->newtonCollision);
  if (!b) return 0;
  newtonBody = b;
  // Step data from an earlier library body is cleared.
  stepmotion = BodyStepMotion{};
  NewtonBodySetUserData(b, static_cast<Object*>(this));
  NewtonBodySetTransformCallback(b, TransformCallback());
  NewtonBodySetForceAndTorqueCallback(b, ForceAndTorqueCallback());
  NewtonBodySetMaterialGroupID(b, world->NewtonDefaultGroupID);
  // The stored mass is applied to the new library body.
  SetMass(mass);
  shape = newShape;
  SetNewtonBodyMatrix();
  float inertia[3], origin[3];
  // Only the origin, the shape's centre of mass, is used; the inertia is not.
  NewtonConvexCollisionCalculateInertialMatrix(newShape->newtonCollision, inertia, origin);
  NewtonBodySetCentreOfMass(b, origin);
  SetCentreOfMassField(Vec3f{origin[0], origin[1], origin[2]});
  // The box follows the new body even before the body first moves.
  UpdateAABB();
  // 1 only when a library body was made; a failed creation after FreeNewtonBody leaves the body
  // with none.
  return 1;
}

int TBody::ClearJoints() {
  if (!joints) return 0;  // never had a joint, nor a script reading the list
  for (Object* j : *joints)
    if (auto* joint = DownCast<TJoint>(j)) joint->Free();
  joints = New<TList>();
  return 0;
}

TList& TBody::JointList() {
  // Made on first use, so bodies that never get joints allocate no list.
  if (!joints) joints = New<TList>();
  return *joints;
}

void TBody::MakeFieldObjects() {
  MakeForceVectors();
  RefreshVelocities();
  // The exposed vector starts from the value kept while it did not exist.
  if (!centerofmass) centerofmass = New<TVec3>(centreofmass_);
  JointList();
}

void TBody::MakeForceVectors() {
  if (!force) force = New<TVec3>();
  if (!torque) torque = New<TVec3>();
}

void TBody::SetCentreOfMassField(const Vec3f& c) {
  // Once the exposed vector exists, only it is updated; until then the plain field keeps the value
  // for MakeFieldObjects.
  if (centerofmass) {
    centerofmass->Set(c);
  } else {
    centreofmass_ = c;
  }
}

int TBody::FreeOne() {
  // Held so the body outlives the unlinking below, even if a list held its last reference.
  Ref<TBody> keep(this);
  ClearJoints();
  FreeNewtonBody();
  if (bodylink) {
    bodylink->Remove();
    bodylink = nullptr;
  }
  if (activelink) {
    activelink->Remove();
    activelink = nullptr;
  }
  shape = nullptr;
  if (reference) {
    Ref<TBodyRef> r = reference;
    reference = nullptr;
    // The shared reference is freed only when its count reaches 0.
    if (--r->refcount == 0) r->Free();
  }
  return TEntity::FreeOne();
}

int TBody::SetWorld(TWorld* newWorld) {
  // A Null or unchanged world, or a freed body, needs no library work.
  if (!newWorld || newWorld == world.get() || IsFreed()) return TEntity::SetWorld(newWorld);
  Ref<TBody> keep(this);
  const bool hadBody = newtonBody != nullptr;
  float v[3] = {0, 0, 0}, w[3] = {0, 0, 0}, com[3] = {0, 0, 0};
  int swept = 0, frozen = 0;
  // The motion and modes are saved before the library body is destroyed, and restored on the new
  // world's body.
  if (hadBody) {
    NewtonBodyGetVelocity(LibraryBody(), v);
    NewtonBodyGetOmega(LibraryBody(), w);
    NewtonBodyGetCentreOfMass(LibraryBody(), com);
    swept = GetSweptCollisionMode();
    frozen = Frozen();
  }
  ClearJoints();
  FreeNewtonBody();
  TEntity::SetWorld(newWorld);
  if (bodylink) bodylink->Remove();
  bodylink = newWorld->bodies->AddFirst(this);
  if (activelink) {
    activelink->Remove();
    activelink = nullptr;
  }
  // Off the active list too, so the new world records it again when it becomes active.
  isactive = 0;
  // A body without a library body, or one that cannot be recreated, moves without one.
  if (!hadBody || !CreateNewtonBody(shape.get())) return 0;
  // Written here even during a world update: the body must not start at the origin.
  const Mat4f m = Matrix();
  NewtonBodySetMatrix(LibraryBody(), m.data());
  RefreshLocalOrientation();
  SetStepRotations(quaternion, quaternion);
  // prev and next equal the current matrix, so Tween gives this pose until the next step.
  prevmat = nextmat = m;
  // Restored after creation, because CreateNewtonBody set the shape's own centre of mass.
  NewtonBodySetCentreOfMass(LibraryBody(), com);
  NewtonBodySetVelocity(LibraryBody(), v);
  NewtonBodySetOmega(LibraryBody(), w);
  if (swept) SetSweptCollisionMode(swept);
  if (frozen) Freeze();
  UpdateAABB();
  return 0;
}

Ref<TLink> TBody::AddToGroup(TGroup* group) { return group->bodies->AddFirst(this); }

int TBody::Show() {
  // Unlike an entity, a body leaves its octree node to the next box update.
  if (_hidden != 0) {
    _hidden = 0;
    ShowUpdate();
  }
  return 0;
}

int TBody::SetCallback(AnyEntityCallback function, int id) {
  // Id 101 sets the collision filter; every other id goes to the entity's callbacks.
  if (id == 101) {
    collisionfilter = reinterpret_cast<int (*)(TEntity*, TEntity*)>(function);
    return 0;
  }
  return TEntity::SetCallback(function, id);
}

// ---- Pose -------------------------------------------------------------------------------

int TBody::SetNewtonBodyMatrix() {
  // Does nothing while worldupdating is 1.
  if (worldupdating == 1) return 0;
  TEntity::SetNewtonBodyMatrix();
  // A pose set by hand is never blended with an older one.
  RefreshLocalOrientation();
  SetStepRotations(quaternion, quaternion);
  prevmat = nextmat = Matrix();
  return 0;
}

int TBody::SetMatrix(TMat4* m) { return TEntity::SetMatrix(m); }

void TBody::MatrixUpdated() {
  if (newtonBody) {
    Mat4f m = Matrix();
    NewtonBodySetMatrix(LibraryBody(), m.data());
  }
}

int TBody::UpdateAABB() {
  // The body synchronisation has the box the step found, unless a call changed the body.
  const bool stepbox = takestepbox_;
  takestepbox_ = false;
  if (!newtonBody) return TEntity::UpdateAABB();
  float p0[3], p1[3];
  if (stepbox) {
    std::memcpy(p0, stepmotion.boxMin, sizeof p0);
    std::memcpy(p1, stepmotion.boxMax, sizeof p1);
  } else {
    NewtonBodyGetAABB(LibraryBody(), p0, p1);
  }
  // Update derives every other field from the corners: the old box is not read.
  AABBf box;
  box.x0 = p0[0], box.y0 = p0[1], box.z0 = p0[2];
  box.x1 = p1[0], box.y1 = p1[1], box.z1 = p1[2];
  box.Update();
  aabb->Set(box);
  UpdateOctreeNode();
  // A child only marks the recursive boxes stale; a root's recursive box is its own box.
  if (parent) {
    InvalidateRecursiveAABB();
  } else {
    recursiveaabb->Set(box);
  }
  return 0;
}

int TBody::Fix() {
  // Allocated on the first Fix; until then Reset returns to the identity.
  if (!resetmatrix) resetmatrix = std::make_unique<Mat4f>();
  *resetmatrix = Matrix();
  return 0;
}

int TBody::Reset() {
  nextmat = prevmat = Matrix();
  if (force) force->Set(Vec3f{});
  if (torque) torque->Set(Vec3f{});
  if (newtonBody) {
    const float zero[3] = {0, 0, 0};
    NewtonBodySetVelocity(LibraryBody(), zero);
    NewtonBodySetOmega(LibraryBody(), zero);
  }
  Ref<TMat4> m = New<TMat4>();
  m->Set(resetmatrix ? *resetmatrix : Mat4f::Identity());
  SetMatrix(m.get());
  // Fixed again, so the next Reset returns to the pose restored here.
  Fix();
  return 0;
}

int TBody::AddToActiveList(int thread) {
  TWorld* w = world.get();
  // Out-of-range thread slots and bodies without a world are ignored.
  if (!w || thread < 0 || thread >= kPhysicsThreadSlots) return 0;
  if (isactive == 1) return 0;
  // If the world refuses the body, isactive stays 0 and a later call tries again.
  if (!w->RecordActiveBody(thread, this)) return 0;
  isactive = 1;
  return 0;
}

int TBody::Tween() {
  TWorld* w = world.get();
  if (!w) return 0;
  // a weighs next against prev: with a = 0.25, prev x 0 and next x 4, the body is placed at x 1.
  const float a = w->accumulatedPhysicsSteps;
  quaternion = PrevQuat().Slerp(NextQuat(), a);
  Mat4f m = Mat4f::FromRotation(quaternion);
  const Vec3f p = prevmat.Translation() * (1.0f - a) + nextmat.Translation() * a;
  m.tx = p.x, m.ty = p.y, m.tz = p.z;
  mat->Set(m);
  LocalOrientationAfterStep();
  localOrientationChanged = 1;
  DoUpdateMatrixStuff();
  UpdateChildren();
  return 0;
}

void TBody::LocalOrientationAfterStep() {
  // A controller's local orientation is updated at once; other bodies update theirs when it is
  // next read.
  if (GetClass() == kClassController) {
    UpdateLocalOrientation();
  } else {
    UpdateLocalOrientationOnRead();
  }
}

// ---- Copies -----------------------------------------------------------------------------

Ref<TEntity> TBody::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TBody> copy = New<TBody>();
  CopyTo(copy.get(), recursive);
  copy->path = path;
  return copy;
}

int TBody::CopyTo(TEntity* target, int recursive) {
  RequireCopyTarget(target, recursive);
  TBody* t = DownCast<TBody>(target);
  if (!t) ScriptInputError("CopyTo: the target is not a body");
  t->mass = mass;
  t->shape = shape;
  // The target gets a library body of the same shape, made with the mass copied above.
  t->CreateNewtonBody(shape.get());
  t->buoyant = buoyant;
  // Any nonzero swept mode is copied as 1.
  if (GetSweptCollisionMode() != 0) t->SetSweptCollisionMode(1);
  if (newtonBody && t->newtonBody) {
    float com[3];
    NewtonBodyGetCentreOfMass(LibraryBody(), com);
    NewtonBodySetCentreOfMass(t->LibraryBody(), com);
  }
  RefreshLocalOrientation();
  // The target's step rotations and matrices start at the source's pose, so its first Tween shows
  // no jump.
  t->SetStepRotations(quaternion, quaternion);
  t->nextmat = t->prevmat = Matrix();
  return TEntity::CopyTo(target, recursive);
}

// ---- Mass -------------------------------------------------------------------------------

float TBody::GetMass() {
  // With a library body, the stored mass is refreshed from the library's value.
  if (newtonBody) {
    float m, ix, iy, iz;
    NewtonBodyGetMassMatrix(LibraryBody(), &m, &ix, &iy, &iz);
    mass = m;
  }
  return mass;
}

int TBody::SetMass(float m) {
  // The truncated old mass decides only whether the body counted as static (0).
  const int old = TruncatedMass(mass);
  mass = m;
  if (!newtonBody) return 0;
  float inertia[3], origin[3];
  // The shape's inertia is scaled by m: with m = 2, each diagonal entry doubles.
  NewtonConvexCollisionCalculateInertialMatrix(NewtonBodyGetCollision(LibraryBody()), inertia, origin);
  NewtonBodySetMassMatrix(LibraryBody(), m, m * inertia[0], m * inertia[1], m * inertia[2]);
  // A body that was static starts from its current pose.
  if (old == 0 && m > 0) SetMatrix(mat.get());
  return 0;
}

int TBody::SetMassCenter_(TVec3* point) {
  const Vec3f p = Read(point, "SetMassCenter");
  // Passes the x, y, z of a local copy as the three floats SetMassCenter reads.
  return SetMassCenter(&p.x);
}

int TBody::SetMassCenter(const float* point) {
  // point must hold three floats; the field is kept even without a library body.
  SetCentreOfMassField(Vec3f{point[0], point[1], point[2]});
  if (newtonBody) NewtonBodySetCentreOfMass(LibraryBody(), point);
  return 0;
}

// ---- Settings -----------------------------------------------------------------------------

int TBody::SetFriction(float s, float k) {
  // Friction, elasticity, softness, buoyancy and gravity are only stored; no library call is made
  // for them.
  staticfriction = s;
  kineticfriction = k;
  return 0;
}

int TBody::SetElasticity(float e) {
  elasticity = e;
  return 0;
}

int TBody::SetSoftness(float s) {
  softness = s;
  return 0;
}

int TBody::SetBuoyancyMode(int mode) {
  buoyant = mode;
  return 0;
}

int TBody::SetGravityMode(int mode) {
  usegravity = static_cast<float>(mode);
  return 0;
}

int TBody::SetDamping(float linear, float angular) {
  if (!newtonBody) return 0;
  NewtonBodySetLinearDamping(LibraryBody(), linear);
  // Angular damping is at least 0.0001 on all three axes; without a library body nothing is
  // stored.
  const float a = std::max(angular, 0.0001f);
  const float damping[3] = {a, a, a};
  NewtonBodySetAngularDamping(LibraryBody(), damping);
  return 0;
}

int TBody::SetAutoSleepMode(int mode) {
  if (newtonBody) NewtonBodySetAutoSleep(LibraryBody(), mode);
  return 0;
}

int TBody::Freeze() {
  if (newtonBody) NewtonBodySetFreezeState(LibraryBody(), 1);
  return 0;
}

int TBody::Unfreeze() {
  if (newtonBody) NewtonBodySetFreezeState(LibraryBody(), 0);
  return 0;
}

int TBody::Frozen() { return newtonBody ? NewtonBodyGetFreezeState(LibraryBody()) : 0; }

// 1 when the library body is awake; 0 when it sleeps or there is none.
int TBody::Active() { return newtonBody ? 1 - NewtonBodyGetSleepState(LibraryBody()) : 0; }

int TBody::SetSweptCollisionMode(int mode) {
  if (newtonBody) NewtonBodySetContinuousCollisionMode(LibraryBody(), mode);
  return 0;
}

int TBody::GetSweptCollisionMode() { return newtonBody ? NewtonBodyGetContinuousCollisionMode(LibraryBody()) : 0; }

// ---- Motion -------------------------------------------------------------------------------

Vec3f TBody::ToWorldVector(const float* v, int global) {
  const Vec3f given{v[0], v[1], v[2]};
  // A nonzero global takes the vector in world space; otherwise it is in the body's space and is
  // turned into world space.
  return global ? given : TFormVector(given, this, nullptr);
}

int TBody::SetVelocity_(TVec3* v, int global) {
  const Vec3f p = Read(v, "SetVelocity");
  return SetVelocity(&p.x, global);
}
int TBody::SetOmega_(TVec3* v, int global) {
  const Vec3f p = Read(v, "SetOmega");
  return SetOmega(&p.x, global);
}
int TBody::SetForce_(TVec3* v, int global) {
  const Vec3f p = Read(v, "SetForce");
  return SetForce(&p.x, global);
}
int TBody::SetTorque_(TVec3* v, int global) {
  const Vec3f p = Read(v, "SetTorque");
  return SetTorque(&p.x, global);
}
int TBody::luaAddForce(TVec3* v, int global) {
  const Vec3f p = Read(v, "AddForce");
  return AddForce(&p.x, global);
}
int TBody::luaAddTorque(TVec3* v, int global) {
  const Vec3f p = Read(v, "AddTorque");
  return AddTorque(&p.x, global);
}

int TBody::AddForcef(float x, float y, float z, int global) {
  const float v[3] = {x, y, z};
  return AddForce(v, global);
}

int TBody::SetVelocity(const float* v, int global) {
  const Vec3f w = ToWorldVector(v, global);
  if (newtonBody) NewtonBodySetVelocity(LibraryBody(), &w.x);
  // Each motion setter unfreezes the body, so a frozen body picks up the new motion.
  return Unfreeze();
}

int TBody::SetOmega(const float* v, int global) {
  // Scripts give angular speed in degrees per second; the library takes radians.
  const Vec3f w = ToWorldVector(v, global) * static_cast<float>(kRadiansPerDegree);
  if (newtonBody) NewtonBodySetOmega(LibraryBody(), &w.x);
  return Unfreeze();
}

int TBody::SetForce(const float* v, int global) {
  MakeForceVectors();
  // Force and torque gather here while forcepending is set; Set replaces the vector and Add sums
  // into it.
  forcepending = true;
  force->Set(ToWorldVector(v, global));
  return Unfreeze();
}

int TBody::SetTorque(const float* v, int global) {
  MakeForceVectors();
  forcepending = true;
  torque->Set(ToWorldVector(v, global));
  return Unfreeze();
}

int TBody::AddForce(const float* v, int global) {
  MakeForceVectors();
  forcepending = true;
  force->Set(force->Value() + ToWorldVector(v, global));
  return Unfreeze();
}

int TBody::AddTorque(const float* v, int global) {
  MakeForceVectors();
  forcepending = true;
  torque->Set(torque->Value() + ToWorldVector(v, global));
  return Unfreeze();
}

int TBody::AddForceAtPoint(TVec3* f, TVec3* p) {
  return AddForceAtPoint(Read(f, "AddForceAtPoint"), Read(p, "AddForceAtPoint"));
}

int TBody::AddForceAtPoint(const Vec3f& fv, const Vec3f& p) {
  // The lever arm runs from the next step's position to the point of application.
  const Vec3f r = p - nextmat.Translation();
  MakeForceVectors();
  forcepending = true;
  force->Set(force->Value() + fv);
  torque->Set(torque->Value() + r.Cross(fv) * static_cast<float>(1.0 / kRadiansPerDegree));
  return Unfreeze();
}

// ---- Queries ------------------------------------------------------------------------------

bool TBody::VectorsHeld() const {
  // True when something besides the body holds its velocity or omega vector.
  return TEntity::VectorsHeld() || (velocity && velocity->RefCount() != 1) || (omega && omega->RefCount() != 1);
}

void TBody::SynchroniseVelocities(const Vec3f& v, const Vec3f& w) {
  // Kept in plain fields when the vectors are not exposed or not made, and written into the
  // vectors otherwise.
  velocitiesdeferred_ = !fieldsexposed || !velocity;
  if (velocitiesdeferred_) {
    syncvelocity_ = v;
    syncomega_ = w;
  } else {
    velocity->Set(v);
    omega->Set(w);
  }
}

Ref<TVec3> TBody::GetVelocity(int global) {
  RefreshVelocities();  // omega too, before the velocity is read anew
  if (newtonBody) {
    float v[3];
    NewtonBodyGetVelocity(LibraryBody(), v);
    velocity->Set(Vec3f{v[0], v[1], v[2]});
  }
  const Vec3f v = velocity->Value();
  // A new vector is returned, so changing it leaves the body's velocity field as it is.
  return NewVector(global ? v : TFormVector(v, nullptr, this));
}

Ref<TVec3> TBody::GetOmega(int global) {
  Vec3f w;
  if (newtonBody) {
    float o[3];
    NewtonBodyGetOmega(LibraryBody(), o);
    // Converted from the library's radians to degrees.
    w = Vec3f{o[0], o[1], o[2]} * static_cast<float>(1.0 / kRadiansPerDegree);
  }
  return NewVector(global ? w : TFormVector(w, nullptr, this));
}

Ref<TVec3> TBody::GetVelocityAtPoint(TVec3* point) {
  const Vec3f r = Read(point, "GetVelocityAtPoint") - nextmat.Translation();
  const Vec3f w = GetOmega(1)->Value() * static_cast<float>(kRadiansPerDegree);
  const Vec3f v = GetVelocity(1)->Value();
  // v - r × w equals v + w × r. Example: w = (0, 0, 1) and r = (1, 0, 0) give r × w = (0, -1, 0),
  // so the point moves at v + (0, 1, 0).
  return NewVector(v - r.Cross(w));
}

Vec3f TBody::VelocityAt(const Vec3f& point) const {
  if (!newtonBody) return {};
  float v[3], w[3];
  NewtonBodyGetVelocity(LibraryBody(), v);
  NewtonBodyGetOmega(LibraryBody(), w);
  const Vec3f r = point - nextmat.Translation();
  // Uses the library's radians directly; without a library body the result is zero.
  return Vec3f{v[0], v[1], v[2]} - r.Cross(Vec3f{w[0], w[1], w[2]});
}

Ref<TVec3> TBody::CalcOmega(TVec3* rotation, float factor) {
  Mat4f m = Mat4f::Identity();
  if (newtonBody) NewtonBodyGetMatrix(LibraryBody(), m.data());
  Quatf current = m.Rotation();
  const Quatf target = Quatf::FromEuler(Read(rotation, "CalcOmega"));
  // Flipping the sign of current chooses the shorter of the two equal rotations.
  if (target.Dot(current) < 0) current = {-current.x, -current.y, -current.z, -current.w};
  const Quatf d = target.Conjugate().Times(current);
  const Vec3f v{d.x, d.y, d.z};
  const float s = v.Dot(v);
  // Nearly equal rotations give zero, which avoids dividing by a tiny length below.
  if (s < 1.0e-10f) return NewVector({});
  const float length = std::sqrt(s);
  // The angle is 2 atan2(|v|, w); the result is the unit axis scaled by angle times factor.
  const float angle = static_cast<float>(2.0 * ATan2(length, d.w));
  return NewVector(v * (angle * factor / length));
}

Ref<TVec3> TBody::CalcVelocity(TVec3* position, float factor) {
  Mat4f m = Mat4f::Identity();
  if (newtonBody) NewtonBodyGetMatrix(LibraryBody(), m.data());
  // Without a library body the current position is the origin.
  return NewVector((Read(position, "CalcVelocity") - m.Translation()) * factor);
}

int TBody::RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float, int) {
  if (!shape || !shape->newtonCollision) return 0;
  const Vec3f a = Read(p0, "RayCast"), b = Read(p1, "RayCast");
  float n[3];
  int attribute = 0;
  const float t = NewtonCollisionRayCast(shape->newtonCollision, &a.x, &b.x, n, &attribute);
  // A t above 1 means the segment missed; NaN fails the test too.
  if (!(t <= 1.0f)) return 0;
  // Example: t = 0.5 places the hit midway between p0 and p1.
  if (position) position->Set(a * (1.0f - t) + b * t);
  if (normal) normal->Set(Vec3f{n[0], n[1], n[2]});
  return 1;
}

float TBody::GetBuoyancyPlaneHeight(TVec3*) { return 15.6f; }

Ref<TQuat> TBody::QuatToNewtonQuat(TQuat* q) {
  if (!q) ScriptInputError("QuatToNewtonQuat: the quaternion is Null");
  return New<TQuat>(Quatf{q->w, -q->x, -q->y, -q->z});
}

Ref<TQuat> TBody::NewtonQuatToQuat(TQuat* q) {
  if (!q) ScriptInputError("NewtonQuatToQuat: the quaternion is Null");
  return New<TQuat>(Quatf{-q->y, -q->z, -q->w, q->x});
}

}  // namespace gh
