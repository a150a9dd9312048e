// TVehicle and TTire: tires, the suspension cast, spring and damper, side grip, drive
// and spin, and the wheel matrix.
#include "physics/vehicle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/space_transform.h"
#include "math/tmat.h"
#include "math/tvec.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/script_numbers.h"
#include "physics/shape.h"
#include "platform/engine_error.h"
#include "scene/pick_result.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

// Set by CastBody around a tire's cast and read by PreFilter, which the library calls with no tire
// at hand; null outside a cast.
TBody* currenttirebody = nullptr;
int currenttirecollisiontype = 0;

namespace {

constexpr int kMaxTireHits = 100;
// A single hit buffer shared by every tire cast, holding up to 100 hits; ConvexCast reads it
// before the next cast overwrites it.
NewtonConvexCastHit tireHits[kMaxTireHits];

// Sets the chassis being cast for a scope.
struct CastBody {
  explicit CastBody(TBody* body) {
    currenttirebody = body;
    currenttirecollisiontype = CollisionTypeOf(body->collisiontype);
  }
  // Cleared when the scope ends, also when the cast throws, so PreFilter never sees a stale
  // chassis.
  ~CastBody() { currenttirebody = nullptr; }
};

}  // namespace

// ---- TVehicle ---------------------------------------------------------------------------------

TVehicle::TVehicle() = default;

TVehicle::~TVehicle() = default;

// A null or freed body is a script error, and nothing is made. The vehicle takes the body as its
// parent and its world, connects its joint links, and goes to the front of the world's vehicle
// list, where Free removes it.
Ref<TVehicle> TVehicle::Create(TBody* body) {
  if (!body) ThrowBadArgument("CreateVehicle", 1, "TBody");
  if (body->IsFreed()) throw ScriptError("CreateVehicle: the entity has been freed");
  Ref<TVehicle> vehicle = New<TVehicle>();
  vehicle->parent = body;
  vehicle->world = body->world;
  vehicle->ConnectLinks();
  vehicle->vehiclelink = body->world->vehicles->AddFirst(vehicle.get());
  return vehicle;
}

int TVehicle::Free() {
  // Keeps this vehicle alive, because each tire's Free drops that tire's reference to the vehicle,
  // which may be the last one.
  Ref<TVehicle> keep(this);
  for (Ref<TTire>& t : tire) {
    if (t) t->Free();
  }
  tire.clear();
  if (vehiclelink) {
    vehiclelink->Remove();
    vehiclelink = nullptr;
  }
  return TJoint::Free();
}

namespace {

// A tire's mount and radius as AddTire and the field writes take them.
Vec3f Mount(const char* function, TVec3* position) {
  if (!position) ThrowBadArgument(function, 1, "Vec3");
  const Vec3f at = position->Value();
  // Each coordinate must be finite and within kLargestLength, of either sign.
  for (float v : {at.x, at.y, at.z}) RequireNumber(function, "position", v, NumberSign::kAny, kLargestLength);
  return at;
}

void RequireRadius(const char* function, float radius) {
  RequireNumber(function, "radius", radius, NumberSign::kNotNegative, kLargestLength);
}

}  // namespace

int TVehicle::AddTire(TVec3* position, float radius, float suspensionlength, float springconstant,
                      float springdamping) {
  const Vec3f at = Mount("AddTire", position);
  // A radius, travel, stiffness or damping below 0 would cast from above the mount or
  // push the chassis into the ground; huge ones throw it out of the world in a step.
  RequireRadius("AddTire", radius);
  RequireNumber("AddTire", "suspension length", suspensionlength, NumberSign::kNotNegative, kLargestLength);
  RequireNumber("AddTire", "spring stiffness", springconstant, NumberSign::kNotNegative, kLargestForce);
  RequireNumber("AddTire", "spring damping", springdamping, NumberSign::kNotNegative, kLargestForce);
  Ref<TTire> t = New<TTire>();
  t->position->Set(at);
  t->radius = radius;
  t->vehicle = this;
  // For example, radius 0.4 with length 0 gives a travel of 0.2.
  t->suspensionlength = suspensionlength != 0 ? suspensionlength : radius * 0.5f;
  t->springconstant = springconstant;
  t->springdamping = springdamping;
  tire.push_back(t);
  // Indices count from 0 in the order tires were added.
  return static_cast<int>(tire.size()) - 1;
}

int TVehicle::Update() {
  // With no chassis, or a mass of 0 or less, no tire is updated and no force is added.
  if (!parent || parent->GetMass() <= 0) return 0;
  Ref<TVehicle> keep(this);
  // By index: a tire's update may run a script (a pick filter) that adds tires.
  for (size_t i = 0; i < tire.size(); ++i) {  // NOLINT(modernize-loop-convert)
    // The local reference keeps the tire alive even if the list reallocates during its update.
    if (Ref<TTire> t = tire[i]) t->Update(this);
  }
  return 0;
}

TTire* TVehicle::At(int index) {
  return index >= 0 && static_cast<size_t>(index) < tire.size() ? tire[index].get() : nullptr;
}

int TVehicle::SetSteerAngle(float angle, int index) {
  RequireNumber("SetSteerAngle", "angle", angle);
  if (TTire* t = At(index)) t->angle = angle;
  return 0;
}

int TVehicle::AddTireTorque(float value, int index) {
  RequireNumber("AddTireTorque", "drive force", value, NumberSign::kAny, kLargestForce);
  if (index == -1) {
    for (Ref<TTire>& t : tire) {
      // The tire's speed is replaced by value. UpdateSuspension multiplies it by the slope factor
      // on each grounded step, so on a slope it shrinks until set again.
      if (t) t->speed = value;
    }
  } else if (TTire* t = At(index)) {
    t->speed = value;
  }
  return 0;
}

Ref<TMat4> TVehicle::GetTireMatrix(int index) {
  TTire* t = At(index);
  if (t == nullptr) return nullptr;
  return t->GetMatrix();
}

TEntity* TVehicle::GetTireCollisionEntity(int index) {
  TTire* t = At(index);
  // The pick is null after a step with no hit, so an airborne tire gives null.
  return t && t->pick ? t->pick->entity.get() : nullptr;
}

TTire* TVehicle::GetTire(int index) { return At(index); }

int TVehicle::TireIsAirborne(int index) {
  TTire* t = At(index);
  return t ? t->airborne : 0;
}

// ---- TTire ------------------------------------------------------------------------------------

TTire::TTire() : position(New<TVec3>()), castpick_(New<TPick>()) {}

TTire::~TTire() { TTire::Free(); }

int TTire::Free() {
  vehicle = nullptr;
  // Collisions belong to no world: the box goes whichever world is current.
  if (shape && NewtonLoaded()) NewtonReleaseCollision(shapeworld, shape);
  shape = nullptr;
  return 0;
}

int TTire::UpdateSuspension() {
  TBody* b = vehicle ? vehicle->parent.get() : nullptr;
  // The tire counts as airborne until a hit is found; a chassis without a physics world leaves it
  // so.
  airborne = 1;
  if (!b || !b->world || !b->world->newtonWorld) return 0;
  const Mat4f& n = b->nextmat;
  const Vec3f up = n.J();
  const float travel = suspensionlength;
  const Vec3f mount = n.TimesPoint(position->Value());
  const Vec3f start = mount - up * radius;
  // The sweep reaches 0.1 beyond full travel, so ground slightly out of reach is still found.
  const Vec3f end = start - up * (travel + 0.1f);
  if (!shape) {
    float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.05f, 0, 1};
    // Made once, in the chassis' physics world: a box 0.1 wide, offset by 0.05 along its own y.
    shape = NewtonCreateBox(b->world->newtonWorld, 0.1f, 0.1f, 0.1f, 0, offset);
  }
  Mat4f m = n;
  // The sweep starts at start raised by radius along world y, which is the mount itself while the
  // chassis is upright.
  m.tx = start.x, m.ty = start.y + radius, m.tz = start.z;
  TPick* hit;
  {
    CastBody cast(b);
    hit = ConvexCast(m, end, shape);
  }
  pick = hit;
  if (!hit) {
    L_comp_prev = 0;
    return 0;
  }
  airborne = 0;
  const Vec3f at = hit->position->Value(), normal = hit->normal->Value();
  // A grounded tire raises a collision event between the chassis and the ground on every step.
  AddCollisionEvent(b, hit->entity.get(), &at.x, &normal.x, nullptr, 0);
  contactposition = at;
  const Mat4f inverse = n.Inverse();
  // The hit is castpick_, so from here on the pick's position is in chassis space, while
  // contactposition keeps the world point.
  hit->position->Set(inverse.TimesPoint(at));
  // For example, mount y 0, radius 0.5 and travel 0.25 put start at -0.5; a hit at -0.6 gives c =
  // -0.5 + 0.6 - 0.25 = -0.15, so the spring is negative and the force below pushes up.
  float c = inverse.TimesPoint(start).y - hit->position->y - travel;
  // Drive fades on slopes and stops beyond 60 degrees.
  const float f = std::clamp(normal.Dot(up), 0.0f, 1.0f);
  if (f >= 0.5f) {
    speed *= f;
    c *= f;
  } else {
    c = 0;
    speed = 0;
  }
  const float spring = c * springconstant;
  // The damper must use the previous step's value, so L_comp_prev is updated only after this line,
  // and it is clamped to -travel..0.
  const float damper = (c - L_comp_prev) * springdamping;
  L_comp_prev = std::clamp(c, -travel, 0.0f);
  // The suspension pushes along the chassis' up axis, seen in its yaw frame, never sideways there.
  Vec3f euler = b->NextQuat().ToEuler();
  // Only the yaw is kept, so pitch and roll of the chassis do not tilt this frame.
  euler.x = euler.z = 0;
  Mat4f yaw = Mat4f::FromRotation(Quatf::FromEuler(euler));
  yaw.tx = n.tx, yaw.ty = n.ty, yaw.tz = n.tz;
  Vec3f force = TransformVector(Vec3f{0, -(spring + damper), 0}, &n, &yaw);
  // For example, normal.y = 1 gives a slope of 0, so the sideways part is dropped. normal.y = 0.6
  // gives about 53 degrees, and the tire is marked airborne, so Update adds neither grip nor
  // drive.
  if (90 - ASin(std::min(normal.y, 1.0f)) >= 45) {
    airborne = 1;
  } else {
    force.x = 0;
  }
  // The force acts at the cast start under the mount, not at the ground contact.
  b->AddForceAtPoint(TransformVector(force, &yaw, nullptr), start);
  return 0;
}

TPick* TTire::ConvexCast(const Mat4f& matrix, const Vec3f& target, TNewtonCollision* castShape) {
  TBody* b = currenttirebody;
  if (!b || !b->world || !b->world->newtonWorld || !castShape) return nullptr;
  float param = 0;
  const int n = NewtonWorldConvexCast(b->world->newtonWorld, matrix.data(), &target.x, castShape, &param, nullptr,
                                      PreFilter, tireHits, kMaxTireHits, 0);
  // The hits come nearest first: the first usable one is the ground.
  TerrainBoundary& terrains = TerrainBoundary::Get();
  for (int i = 0; i < n; ++i) {
    const NewtonConvexCastHit& h = tireHits[i];
    TEntity* e = EntityOfLibraryBody(h.hitBody);
    // Hits on an entity the terrain boundary reports invisible at that point, such as a hidden
    // tile, are passed over.
    if (!e || !terrains.VisibleAtPoint(e, h.point[0], h.point[2])) continue;
    castpick_->entity = e;
    castpick_->SetHit(Vec3f{h.point[0], h.point[1], h.point[2]}, Vec3f{h.normal[0], h.normal[1], h.normal[2]});
    // A tire hit refers to no triangle and no vegetation instance.
    castpick_->triangle = -1;
    castpick_->vegetationindex = -1;
    return castpick_.get();
  }
  return nullptr;
}

int TTire::PreFilter(const TNewtonBody* body, const TNewtonCollision*, void*) {
  TEntity* e = EntityOfLibraryBody(body);
  // The chassis itself, hidden entities and bodies with no entity are never hit, nor is any
  // collision type whose response to the chassis' type is not 1.
  if (!e || e == currenttirebody || e->Hidden()) return 0;
  return CollisionResponse(CollisionTypeOf(e->collisiontype), currenttirecollisiontype) == 1 ? 1 : 0;
}

int TTire::Update(TVehicle* owner) {
  // Only the vehicle that owns the tire updates it.
  if (!owner || owner != vehicle.get()) return 0;
  UpdateSuspension();
  TBody* b = owner->parent.get();
  if (!b) return 0;
  const Mat4f& n = b->nextmat;
  const Vec3f mount = n.TimesPoint(position->Value());
  if (airborne == 0) {
    const Mat4f wheel = Mat4f::FromRotation(TransformQuat(Quatf::FromEuler(Vec3f{0, angle, 0}), &n, nullptr));
    contactposition = mount;
    // The velocity at the mount is seen in the steered wheel frame: x is sideways and z is along
    // the rolling direction.
    const Vec3f v = TransformVector(b->VelocityAt(contactposition), nullptr, &wheel);
    // Against sideways sliding, and the drive along the rolling direction.
    const Vec3f force{-v.x * b->mass, 0, speed};
    b->AddForceAtPoint(TransformVector(force, &wheel, nullptr), contactposition);
  }
  // A wheel without a radius does not spin.
  if (!(radius > 0)) {
    turnspeed = 0;
    return 0;
  }
  // For example, radius 0.5 gives a circumference of about 3.14.
  const float circumference = 2 * std::numbers::pi_v<float> * radius;
  if (airborne != 0 || longtudinalslippage != 0) {
    // Spin follows the drive instead. With speed 100 and radius 0.5, 100 / 3.14 * 360 / 60 * 0.03
    // adds about 5.7 degrees, then the sum decays by 0.995. The distance measure restarts on the
    // next grounded step.
    turnspeed = (turnspeed + speed / circumference * 360 / 60 * 0.03f) * 0.995f;
    haslastposition = false;
  } else if (haslastposition) {
    // Spin follows the distance the mount moved along the chassis' z since the last step. For
    // example, 0.1 with radius 0.5 gives about 11.5 degrees.
    turnspeed = (position->z - n.Inverse().TimesPoint(lastposition).z) / circumference * 360;
  }
  rotation += turnspeed;
  lastposition = mount;
  haslastposition = true;
  return 0;
}

Mat4f TTire::WheelMatrix() const {
  // As a pivot below the chassis would have it: turned by the steering at the mount,
  // moved down its own up axis by the suspension's travel, then spun about its axle.
  const Vec3f at = position->Value() + Vec3f{0, -suspensionlength - L_comp_prev, 0};
  const Mat4f local = Mat4f::FromTransRotScale(at, Quatf::FromEuler(Vec3f{rotation, angle, 0}), Vec3f{1, 1, 1});
  TBody* b = vehicle ? vehicle->parent.get() : nullptr;
  // This uses the chassis' current matrix, while the suspension works from nextmat; without a
  // chassis the local matrix is returned.
  return b ? b->Matrix().Times(local) : local;
}

Ref<TMat4> TTire::GetMatrix() { return New<TMat4>(WheelMatrix()); }

// ---- Commands -----------------------------------------------------------------------------------

namespace {

TVehicle& Required(TVehicle* vehicle, const char* command) {
  // A null vehicle is a script error naming the command.
  if (!vehicle) ThrowBadArgument(command, 1, "TVehicle");
  return *vehicle;
}

}  // namespace

Ref<TVehicle> CreateVehicle(TBody* body) { return TVehicle::Create(body); }

int SetTireSteerAngle(TVehicle* vehicle, float angle, int index) {
  return Required(vehicle, "SetTireSteerAngle").SetSteerAngle(angle, index);
}

int AddTireTorque(TVehicle* vehicle, float value, int index) {
  return Required(vehicle, "AddTireTorque").AddTireTorque(value, index);
}

Ref<TMat4> GetTireMatrix(TVehicle* vehicle, int index) {
  return Required(vehicle, "GetTireMatrix").GetTireMatrix(index);
}

int AddVehicleTire(TVehicle* vehicle, TVec3* position, float radius, float suspensionlength, float springconstant,
                   float springdamping) {
  return Required(vehicle, "AddVehicleTire")
      .AddTire(position, radius, suspensionlength, springconstant, springdamping);
}

int VehicleTireAirborne(TVehicle* vehicle, int index) {
  return Required(vehicle, "VehicleTireAirborne").TireIsAirborne(index);
}

int SetTirePositionField(TTire* tire, TVec3* position) {
  // Checked before the write, so a refused vector leaves the old mount in place.
  Mount("position", position);
  tire->position = position;
  return 0;
}

int SetTireRadiusField(TTire* tire, float radius) {
  RequireRadius("radius", radius);
  tire->radius = radius;
  return 0;
}

int SetTireAngleField(TTire* tire, float angle) {
  RequireNumber("angle", "angle", angle);
  tire->angle = angle;
  return 0;
}

}  // namespace gh
