#pragma once
// TVehicle and TTire: a ray-cast car made of one ordinary body, the chassis, and a list
// of tires that are no bodies. Every physics step each tire sweeps a small box down from
// its mount; a spring and a damper push the chassis up at the contact, and on walkable
// ground the tire resists sideways sliding and drives along its rolling direction. All
// forces go to the chassis at points. The wheel's spin and suspension travel are kept so
// that scripts can place wheel meshes (GetTireMatrix).
//
// A vehicle is a joint whose parent is the chassis; the chassis frees it when it goes.
// A chassis without mass has inactive tires. A tire of radius 0 does not spin.
#include <vector>

#include "math/vector.h"
#include "physics/joint.h"

namespace gh {

class TEntity;
class TMat4;
class TPick;
class TTire;
class TVec3;

class TVehicle : public TJoint {
  GH_OBJECT(TVehicle, TJoint)

public:
  TVehicle();
  ~TVehicle() override;

  std::vector<Ref<TTire>> tire;
  Ref<TLink> vehiclelink;  // in the chassis' world's vehicles

  int Free() override;
  // The index of a new tire mounted at position (chassis space). A suspension length of
  // 0 becomes half the radius. A number that is not finite, a size, stiffness or damping
  // below 0, a length beyond kLargestLength or a stiffness or damping beyond
  // kLargestForce is a script error, and no tire is added.
  virtual int AddTire(TVec3* position, float radius, float suspensionlength, float springconstant,
                      float springdamping);
  // One physics step of every tire.
  virtual int Update();
  // Index outside the tires: nothing happens, and the getters give Null or 0. An angle
  // that is not finite is a script error.
  virtual int SetSteerAngle(float angle, int index);
  // The drive force along the rolling direction; index -1 sets every tire's. One that is
  // not finite or beyond kLargestForce is a script error.
  virtual int AddTireTorque(float value, int index);
  virtual Ref<TMat4> GetTireMatrix(int index);
  virtual TEntity* GetTireCollisionEntity(int index);
  virtual TTire* GetTire(int index);
  virtual int TireIsAirborne(int index);
  static Ref<TVehicle> Create(TBody* body);

private:
  TTire* At(int index);
};

class TTire : public Object {
  GH_OBJECT(TTire, Object)

public:
  TTire();
  ~TTire() override;

  Ref<TVec3> position;  // the mount in chassis space
  float angle = 0;      // steering, degrees about the chassis' up axis
  float radius = 0;
  int airborne = 0;  // 1 without walkable ground
  float compression = 0;
  float L_comp_prev = 0;  // suspension state: -suspensionlength (compressed) to 0 (extended)
  float speed = 0;        // the drive force
  Ref<TVehicle> vehicle;
  float rotation = 0;  // spin, degrees
  Vec3f lastposition;  // the mount in world space at the last step on the ground
  bool haslastposition = false;
  float turnspeed = 0;  // spin per step, degrees
  float maxlateralforce = 0;
  float suspensionlength = 0, springconstant = 0, springdamping = 0;
  Vec3f contactposition;                                // where the drive and side forces act
  float laterialslippage = 0, longtudinalslippage = 0;  // a non-zero longitudinal one spins the wheel freely
  Ref<TPick> pick;                                      // the last ground hit; Null for none
  TNewtonCollision* shape = nullptr;                    // the cast box, made at the first cast
  float brakes = 0, brakeforce = 0, maxlongitudinalforce = 0, rotationfromtorque = 0, rotationfromtorquespeed = 0;
  int ispowered = 0;

  virtual int Free();
  // The wheel's pose: turned by the steering angle at the mount, hanging by the
  // suspension's travel, spun about its axle.
  virtual Ref<TMat4> GetMatrix();
  virtual int UpdateSuspension();
  virtual int Update(TVehicle* vehicle);
  // The first usable hit of sweeping the shape from the matrix to the target; null for
  // none. The pick is reused: the tire's own.
  virtual TPick* ConvexCast(const Mat4f& matrix, const Vec3f& target, TNewtonCollision* shape);
  static int PreFilter(const TNewtonBody* body, const TNewtonCollision* collision, void* data);

  // The wheel's matrix as a value.
  Mat4f WheelMatrix() const;

private:
  Ref<TPick> castpick_;
};

// The chassis whose tire is being cast, and its collision type.
extern TBody* currenttirebody;
extern int currenttirecollisiontype;

Ref<TVehicle> CreateVehicle(TBody* body);
int SetTireSteerAngle(TVehicle* vehicle, float angle, int index);
int AddTireTorque(TVehicle* vehicle, float value, int index);
Ref<TMat4> GetTireMatrix(TVehicle* vehicle, int index);
int AddVehicleTire(TVehicle* vehicle, TVec3* position, float radius, float suspensionlength, float springconstant,
                   float springdamping);
int VehicleTireAirborne(TVehicle* vehicle, int index);
// The field writes of scripts, refusing what AddTire and SetSteerAngle refuse.
int SetTirePositionField(TTire* tire, TVec3* position);
int SetTireRadiusField(TTire* tire, float radius);
int SetTireAngleField(TTire* tire, float angle);

}  // namespace gh
