#pragma once
// TBody: an entity that owns one body of the physics library, built from a collision
// shape. During the physics steps of a world update the library moves it: the body
// hands over its gravity, gathered forces and buoyancy in the force callback and
// receives each new pose in the transform callback. Between steps the world update
// shows a pose blended between the last two physics ticks (Tween).
//
// Angles are degrees at every interface of the class (angular velocity in degrees per
// second, gathered torque in degree-based units); the library gets radians.
// Vector setters take a `global` flag: 0 means the vector is in the body's own space.
#include <memory>
#include <string>

#include "math/matrix.h"
#include "math/quat.h"
#include "math/vector.h"
#include "physics/layer/physics_api.h"
#include "platform/list.h"
#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

class TBodyRef;
class TGroup;
class TShape;
class TVec3;

// An entity's library body as the scene asks for it (physics/physics_answers.h): its
// matrix as sixteen floats; its end (user data cleared, destroyed in the world's
// physics world; nothing without the library or the world's physics world).
void SetLibraryBodyMatrix(void* body, const float* matrix);
void GetLibraryBodyMatrix(void* body, float* matrix);
void DestroyLibraryBody(TWorld* world, void* body);

// What the last physics step reported of a body that moved: its box and velocities
// then (omega in radians per second, as the library gives it), and when: the world's
// physics tick and the library's count of body changes. While both still hold, the
// library body is as the step left it, and the body synchronisation reads them here.
struct BodyStepMotion {
  float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0}, omega[3] = {0, 0, 0};
  int tick = 0;
  unsigned changes = 0;  // 0: no step has reported the body (the library's count starts at 1)
};

class TBody : public TEntity {
  GH_OBJECT(TBody, TEntity)

public:
  // Joins the current world's bodies (at the front) and its root group; no library
  // body yet (Create or CreateNewtonBody makes one).
  TBody();
  ~TBody() override;

  // What every physics step and the body synchronisation read and write of a moving
  // body comes first, side by side, so that a pass over thousands of bodies reads few
  // cache lines of each.
  int updateTicks = 0;  // the world's updatePhysicsTicks at the last transform callback
  int isactive = 0;     // 1 while recorded in an active-body row of the current update
  // Whether force or torque may hold something for the next step: set by every call
  // that gathers, and kept while a script may hold either vector (it can write into it
  // unseen). Without either, the step takes gravity alone and reads neither vector,
  // which sit apart from the body in memory: most bodies gather nothing.
  bool forcepending = false;
  bool forceexposed = false;

private:
  // The rotations of prevmat and nextmat. Few read them (a blended pose, a vehicle): a
  // step marks them stale and they are made from the matrices when read.
  bool prevquatstale_ = false, nextquatstale_ = false;
  Quatf prevquat_, nextquat_;

public:
  const Quatf& PrevQuat() {
    if (prevquatstale_) prevquat_ = prevmat.Rotation2();
    prevquatstale_ = false;
    return prevquat_;
  }
  const Quatf& NextQuat() {
    if (nextquatstale_) nextquat_ = nextmat.Rotation2();
    nextquatstale_ = false;
    return nextquat_;
  }
  void SetStepRotations(const Quatf& prev, const Quatf& next) {
    prevquat_ = prev;
    nextquat_ = next;
    prevquatstale_ = nextquatstale_ = false;
  }
  Mat4f prevmat, nextmat = Mat4f::Identity();  // library poses at the last two ticks
  BodyStepMotion stepmotion;
  // The vectors and the joint list below are made when first needed: by a script
  // reaching the body's fields (FieldsRead), or by the engine writing them (a force
  // gathered, a joint joined). Most bodies never need them; until then they are Null
  // and the body keeps what they would hold.
  Ref<TVec3> velocity, omega;  // as last read from the library; omega in degrees/s
  Ref<TVec3> force, torque;    // gathered for the next physics step
  int buoyant = 1;
  Ref<TList> joints;
  Ref<TLink> activelink;

  Ref<TLink> bodylink;                 // in world.bodies
  std::unique_ptr<Mat4f> resetmatrix;  // stored by Fix (Null: the identity), restored by Reset
  std::string path;                    // the shape file the body was made from
  Ref<TShape> shape;
  Ref<TBodyRef> reference;
  int localOrientationUpdateRequired = 0;
  float buoyancyoffset = 0;  // phase of the water wave for this body, degrees
  Ref<TVec3> centerofmass;
  int pushable = 0;
  int stepmode = 1;  // 0: the character controller's ground probe ignores the body
  float elasticity = 0.3f, softness = 0.5f, staticfriction = 0.5f, kineticfriction = 0.5f;
  // A TSurface and a TShader (assets/, above this folder, hence plain objects) or Null,
  // stored for scripts; the engine does not read them (the physics outlines of the
  // camera's debug drawing use the guide shader).
  Ref<Object> surface;
  Ref<Object> debugshader;

  // ---- Overrides of TEntity ----------------------------------------------------------
  int FreeOne() override;
  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  int Show() override;
  void MatrixUpdated() override;
  int SetNewtonBodyMatrix() override;
  int SetMatrix(TMat4* m) override;
  int UpdateAABB() override;
  Ref<TEntity> Copy(int recursive) override;
  int CopyTo(TEntity* target, int recursive) override;
  int RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest) override;
  int SetCallback(AnyEntityCallback function, int id) override;
  // The library body goes along, rebuilt in the new world's physics world with the same
  // collision, mass, centre of mass, pose and velocities; the body's joints are freed
  // (a joint cannot join bodies of two worlds).
  int SetWorld(TWorld* world) override;
  // A script reads or writes the body's fields: it may keep any of its vectors (made
  // now if they were not yet), and reads the velocities as the last synchronisation
  // left them.
  void FieldsRead() {
    TEntity::FieldsRead();
    forceexposed = true;
    MakeFieldObjects();
  }
  bool VectorsHeld() const override;

  // ---- Creation and lifetime -----------------------------------------------------------
  virtual int ClearJoints();
  // The joints list, made when the body has none yet.
  TList& JointList();
  // A new body in the current world with a library body made from the shape.
  static Ref<TBody> Create(TShape* shape);
  // Replaces the library body by one made from the shape. 0, and nothing changes, when
  // the shape has no collision or the body's world has no physics world.
  virtual int CreateNewtonBody(TShape* shape);

  // ---- Mass ----------------------------------------------------------------------------
  virtual float GetMass();
  virtual int SetMass(float mass);
  int SetMassCenter_(TVec3* point);
  virtual int SetMassCenter(const float* point);

  // ---- Pose ----------------------------------------------------------------------------
  virtual int Reset();
  virtual int Fix();
  virtual int AddToActiveList(int thread);
  virtual int Tween();
  // After a step or a tween moved the matrix: the local values the entity derives from it,
  // made when read (UpdateLocalOrientationOnRead), but made at once for a controller,
  // whose own update writes its matrix between steps.
  void LocalOrientationAfterStep();

  // ---- Settings --------------------------------------------------------------------------
  virtual int SetFriction(float staticFriction, float kineticFriction);
  virtual int SetDamping(float linear, float angular);
  virtual int SetAutoSleepMode(int mode);
  virtual int Freeze();
  virtual int Unfreeze();
  virtual int Frozen();
  virtual int Active();
  virtual int SetGravityMode(int mode);
  virtual int SetSweptCollisionMode(int mode);
  virtual int GetSweptCollisionMode();
  virtual int SetElasticity(float e);
  virtual int SetSoftness(float s);
  virtual int SetBuoyancyMode(int mode);

  // ---- Motion: vector forms forward to the pointer forms -------------------------------
  int SetVelocity_(TVec3* v, int global);
  virtual int SetVelocity(const float* v, int global);
  int SetOmega_(TVec3* v, int global);
  virtual int SetOmega(const float* v, int global);
  int SetForce_(TVec3* v, int global);
  virtual int SetForce(const float* v, int global);
  int SetTorque_(TVec3* v, int global);
  virtual int SetTorque(const float* v, int global);
  int AddForcef(float x, float y, float z, int global);
  int luaAddForce(TVec3* v, int global);
  virtual int AddForce(const float* v, int global);
  int luaAddTorque(TVec3* v, int global);
  virtual int AddTorque(const float* v, int global);
  // Both in world space; the lever arm is taken from the latest physics position.
  virtual int AddForceAtPoint(TVec3* force, TVec3* point);
  int AddForceAtPoint(const Vec3f& force, const Vec3f& point);

  // ---- Queries ---------------------------------------------------------------------------
  virtual Ref<TVec3> GetVelocityAtPoint(TVec3* point);
  // The library's velocity of the body's material at a world point, v + omega x r, with
  // r taken from the latest physics position; zero without a library body.
  Vec3f VelocityAt(const Vec3f& point) const;
  virtual Ref<TVec3> GetVelocity(int global);
  virtual Ref<TVec3> GetOmega(int global);
  // The angular velocity (degrees per second) that turns the body toward the Euler
  // rotation, scaled by factor; the velocity that moves it to the position likewise.
  virtual Ref<TVec3> CalcOmega(TVec3* rotation, float factor);
  virtual Ref<TVec3> CalcVelocity(TVec3* position, float factor);

  // ---- Library callbacks -------------------------------------------------------------------
  static void NewtonApplyForceAndTorque(const TNewtonBody* body, float timestep, int threadIndex);
  static void NewtonSetTransform(const TNewtonBody* body, const float* matrix, int threadIndex);
  // The same two for all bodies of a step at once (the world's bulk callbacks).
  static void NewtonApplyForcesInBulk(const TNewtonWorld* world, NewtonBodyForceRecord* records, int count,
                                      float timestep, int threadIndex);
  static void NewtonSetTransformsInBulk(const TNewtonWorld* world, const NewtonBodyMotionRecord* records, int count,
                                        int threadIndex);
  static int NewtonGetBuoyancyPlane2(int collisionID, void* context, const float* globalSpaceMatrix,
                                     float* globalSpacePlane);
  static int NewtonGetBuoyancyPlane(int collisionID, void* context, const float* globalSpaceMatrix,
                                    float* globalSpacePlane);
  static float GetBuoyancyPlaneHeight(TVec3* point);
  static Ref<TQuat> QuatToNewtonQuat(TQuat* q);
  static Ref<TQuat> NewtonQuatToQuat(TQuat* q);
  // The callbacks a new library body of this class gets; a subclass may give others.
  virtual NewtonForceAndTorqueCallback ForceAndTorqueCallback() const { return NewtonApplyForceAndTorque; }
  virtual NewtonTransformCallback TransformCallback() const { return NewtonSetTransform; }

  TNewtonBody* LibraryBody() const { return static_cast<TNewtonBody*>(newtonBody); }

  // The last step's motion while it still describes the library body, else null;
  // changes is the body's world's count of body changes (NewtonWorldGetBodyChanges),
  // found once for many bodies.
  const BodyStepMotion* CurrentStepMotion(const unsigned* changes) const;
  // What the body brings to its pairs in a step (the library's pair records): own stays
  // 1 when its pairs need the pair filter and the contacts callback.
  void DescribePairs(NewtonBodyPairRecord& record);

  // The passes of a step over every moving body, and the memory each reads of one.
  enum class StepPass { kForce, kPairs, kMotion, kSynchronise };
  // Asks for that memory, for passes over thousands of bodies in a row (as
  // TEntity::PrefetchDraw for the draw): stage 0 the body's own fields, stage 1 (a few
  // bodies later, once those have arrived) the objects they point to, which the
  // synchronisation writes. Bodies and their objects lie apart in memory; asked for
  // ahead, their lines arrive while the bodies before are worked on.
  void PrefetchStep(StepPass pass, int stage) const;
  // Whether the next UpdateAABB takes the box of the last step's motion instead of
  // asking the library: the body synchronisation's, which has checked it is current.
  void TakeStepBoxNext(bool take) { takestepbox_ = take; }
  // The body synchronisation's velocity and omega (degrees per second): into the
  // vectors now while a script may hold them, else kept here until something reads them.
  void SynchroniseVelocities(const Vec3f& v, const Vec3f& w);
  void RefreshVelocities() {
    if (!velocitiesdeferred_) return;
    velocitiesdeferred_ = false;
    if (!velocity) velocity = New<TVec3>();
    if (!omega) omega = New<TVec3>();
    velocity->Set(syncvelocity_);
    omega->Set(syncomega_);
  }

private:
  Vec3f ToWorldVector(const float* v, int global);
  void ApplyForceAndTorque();
  void GatherForceAndTorque(NewtonBodyForceRecord& record);
  bool TakeStepForce(Vec3f& force, Vec3f& torque);
  void AddStepForce(const Vec3f& force, const Vec3f& torque);
  bool Floats() const;
  void AddBuoyancy();
  void ReceiveTransform(const float* matrix, int threadIndex);
  void TakeStepPose(const float* matrix, int threadIndex);

  // Makes the field objects that are still Null, each with the value it stands for.
  void MakeFieldObjects();
  // The force and torque vectors, made when still Null, before a call gathers into them.
  void MakeForceVectors();
  void SetCentreOfMassField(const Vec3f& c);

  bool takestepbox_ = false;
  // Set while velocity and omega lag behind syncvelocity_ and syncomega_; always set
  // while they are Null.
  bool velocitiesdeferred_ = true;
  Vec3f syncvelocity_, syncomega_;
  Vec3f centreofmass_;  // what centerofmass holds while it is Null
};

// The engine object a library body carries, Null for none (or for no body).
TBody* BodyOfLibraryBody(const TNewtonBody* body);
TEntity* EntityOfLibraryBody(const TNewtonBody* body);

}  // namespace gh
