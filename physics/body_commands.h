#pragma once
// The body commands scripts make and drive bodies with. The Create commands make the
// body in the current world and, when parent is not Null, attach it there.
#include <string>

#include "platform/object.h"

namespace gh {

class TBody;
class TEntity;
class TSurface;
class TVec3;

// A body of the shape file at path. A file is read once while bodies made from it
// live; "Loading body" is logged when it is read. Null, with a warning, when the path
// does not resolve or holds no readable shape.
Ref<TBody> LoadBody(const std::string& path, TEntity* parent);
Ref<TBody> CreateBodyPivot(TEntity* parent);
// Full sizes.
Ref<TBody> CreateBodyBox(float x, float y, float z, TEntity* parent);
Ref<TBody> CreateBodyCylinder(float radius, float height, TEntity* parent);
Ref<TBody> CreateBodyCone(float radius, float height, TEntity* parent);
Ref<TBody> CreateBodySphere(float radius, TEntity* parent);

Ref<TVec3> GetBodyVelocity(TBody* body, int global);
Ref<TVec3> GetBodyOmega(TBody* body, int global);
int SetBodyMass(TBody* body, float mass);
// The stored mass; the library is not asked.
float GetBodyMass(TBody* body);
int SweptCollision(TBody* body, int mode);
int SetBodyGravityMode(TBody* body, int mode);
int SetBodyStepMode(TBody* body, int mode);
int SetBodyElasticity(TBody* body, float elasticity);
int SetBodySoftness(TBody* body, float softness);
int BodyActive(TBody* body);
int FreezeBody(TBody* body);
int UnfreezeBody(TBody* body);
int BodyFrozen(TBody* body);
int SetBodyFriction(TBody* body, float staticFriction, float kineticFriction);
int SetBodyDamping(TBody* body, float linear, float angular);
int SetBodyBuoyancyMode(TBody* body, int mode);
int ResetBody(TBody* body);

// Forwarders for engine code (the vectors are three floats).
int SetBodyVelocity(TBody* body, const float* v, int global);
int SetBodyOmega(TBody* body, const float* v, int global);
int SetBodyForce(TBody* body, const float* v, int global);
int SetBodyTorque(TBody* body, const float* v, int global);
int AddBodyForce(TBody* body, const float* v, int global);
int AddBodyTorque(TBody* body, const float* v, int global);
int AddBodyForceAtPoint(TBody* body, TVec3* force, TVec3* point);
int SetBodyMassCenter(TBody* body, TVec3* point);
Ref<TVec3> CalcBodyOmega(TBody* body, TVec3* rotation, float factor);
Ref<TVec3> CalcBodyVelocity(TBody* body, TVec3* position, float factor);

}  // namespace gh
