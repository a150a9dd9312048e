// The library's calls into a body during a physics step: the force-and-torque callback
// (gravity, gathered force and torque, buoyancy), the transform callback (the new pose
// and the active-body row) and the buoyancy-plane providers. Each works on the body's
// own world, so updating a world that is not current moves its bodies correctly.
#include <cmath>

#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/physics_library.h"
#include "scene/world.h"

namespace gh {

void TBody::NewtonApplyForceAndTorque(const TNewtonBody* body, float, int) {
  if (TBody* b = BodyOfLibraryBody(body)) b->ApplyForceAndTorque();
}

void TBody::ApplyForceAndTorque() {
  // A hidden body keeps what it gathered until it is shown again.
  if (Hidden()) return;
  TWorld* w = world.get();
  if (!w) return;
  TNewtonBody* b = LibraryBody();
  const Vec3f g = w->gravity->Value();
  Vec3f f = force->Value();
  if (usegravity != 0) f = f + g * (mass / worldtimescale);
  NewtonBodyAddForce(b, &f.x);
  const Vec3f t = torque->Value() * static_cast<float>(kRadiansPerDegree);
  // Most bodies gather no torque: adding none is skipped, a library call per body and step.
  if (t.x != 0 || t.y != 0 || t.z != 0) NewtonBodyAddTorque(b, &t.x);
  force->Set(Vec3f{});
  torque->Set(Vec3f{});
  if (buoyant == 0) return;
  if (w->SetBuoyancyHeight) {
    NewtonBodyAddBuoyancyForce(b, w->fluiddensity, 1.5f, 1.5f, &g.x, NewtonGetBuoyancyPlane, this);
  } else if (w->fluidplane) {
    NewtonBodyAddBuoyancyForce(b, w->fluiddensity, w->fluidLinearViscosity, w->fluidAngularViscosity, &g.x,
                               NewtonGetBuoyancyPlane2, this);
  }
}

int TBody::NewtonGetBuoyancyPlane2(int, void* context, const float*, float* plane) {
  auto* b = static_cast<TBody*>(context);
  TWorld* w = b->world.get();
  if (!w || !w->fluidplane) return 0;
  const TPlane& p = *w->fluidplane;
  plane[0] = p.nx;
  plane[1] = p.ny;
  plane[2] = p.nz;
  // A wave of period 3.6 s whose phase differs per body.
  const double wave = Sin(AppTime() / 10.0 + b->buoyancyoffset) * w->fluidwaveamplitude * 0.5;
  plane[3] = static_cast<float>(p.d + wave);
  return 1;
}

int TBody::NewtonGetBuoyancyPlane(int, void* context, const float*, float* plane) {
  auto* b = static_cast<TBody*>(context);
  TWorld* w = b->world.get();
  if (!w || !w->SetBuoyancyHeight) return 0;
  const AABBf box = b->aabb->Value();
  Ref<TVec3> centre = New<TVec3>(Vec3f{box.cx, box.cy, box.cz});
  Ref<TPlane> p = New<TPlane>();
  w->SetBuoyancyHeight(centre.get(), p.get());
  plane[0] = p->nx;
  plane[1] = p->ny;
  plane[2] = p->nz;
  plane[3] = p->d;
  if (p->DistanceToPoint(centre.get()) < box.radius) {
    float omega[3];
    NewtonBodyGetOmega(b->LibraryBody(), omega);
    for (float& o : omega) o *= 0.9f;
    NewtonBodySetOmega(b->LibraryBody(), omega);
  }
  return 1;
}

void TBody::NewtonSetTransform(const TNewtonBody* body, const float* matrix, int threadIndex) {
  if (TBody* b = BodyOfLibraryBody(body)) b->ReceiveTransform(matrix, threadIndex);
}

void TBody::ReceiveTransform(const float* matrix, int threadIndex) {
  TWorld* w = world.get();
  if (!w || !w->newtonWorld) return;
  NewtonWorldCriticalSectionLock(w->newtonWorld);
  // The first call in a physics step moves the latest pose into the previous one.
  if (updateTicks != w->updatePhysicsTicks) {
    updateTicks = w->updatePhysicsTicks;
    prevmat = nextmat;
    prevquat = nextquat;
  }
  std::copy(matrix, matrix + 16, nextmat.data());
  nextquat = nextmat.Rotation2();
  AddToActiveList(threadIndex);
  NewtonWorldCriticalSectionUnlock(w->newtonWorld);
}

}  // namespace gh
