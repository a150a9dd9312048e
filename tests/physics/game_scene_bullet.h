/*
 * Builds a Bullet dynamics world and the helpers that the plain-Bullet game scenes use to place
 * bodies, joints, cars and players in it and to measure them. Scene owns every shape, body,
 * constraint, action, ghost and vehicle raycaster through unique_ptr, and its destructor takes
 * them out of the world before the vectors free them. Members are declared so the world is built
 * after its dispatcher, broadphase and solver and destroyed before them. The free functions read
 * positions and velocities, wake bodies while setting velocities, find lowest points and joint
 * gaps, and build cars and players.
 */
#pragma once
// The scene every plain-Bullet game case is built in, as a careful Bullet user would:
// the engine's defaults as body settings (friction 0.5, restitution 0.3, angular drag
// 0.05 per second, sleeping below 0.15), Bullet's own continuous collision on every
// moving body, a fixed step of 1/60 s; and the helpers the scenes share.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace game_bullet {

// Step passes this as both the elapsed time and the fixed substep, with at most one substep, so
// each Step(1) advances exactly one 1/60 s tick and Step(60) is one second.
constexpr double kStep = 1.0 / 60.0;
constexpr double kG = 9.81;
constexpr double kPi = 3.14159265358979323846;
inline double Rad(double degrees) { return degrees * kPi / 180.0; }

// Collision types as filter bits: type 1 meets 1 and 2, type 2 meets only 1.
constexpr int kType1 = 1;
constexpr int kType2 = 2;

// The engine's RotateEntity with a pitch and a roll (degrees) and no yaw.
inline btQuaternion Turn(double pitch, double roll) {
  // q = pitch * roll, so a vector is turned by the roll about z first and then by the pitch about
  // x.
  btQuaternion turn(btVector3(1, 0, 0), btScalar(Rad(pitch)));
  turn *= btQuaternion(btVector3(0, 0, 1), btScalar(Rad(roll)));
  return turn;
}

class Scene {
public:
  Scene() {
    world_.setGravity(btVector3(0, -kG, 0));
    // Without this callback the btPairCachingGhostObject would keep no overlapping pairs, and the
    // character controller would find nothing to collide with.
    broadphase_.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback_);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() {
    // Objects leave the world first so that no constraint, action or ghost refers to a body the
    // vectors below have already freed.
    for (auto& a : actions_) world_.removeAction(a.get());
    for (auto& c : constraints_) world_.removeConstraint(c.get());
    for (auto& g : ghosts_) world_.removeCollisionObject(g.get());
    for (auto& b : bodies_) world_.removeRigidBody(b.get());
  }

  // Takes ownership of shape. Mass 0 makes a static body with zero inertia and no continuous
  // collision. Bullet scales velocity by (1 - damping)^dt, so angular damping 1 - e^-0.05 gives
  // exactly e^(-0.05 t). minHalf is the smallest half extent: a 5 cm ball gets a CCD threshold of
  // 0.025 m and a swept sphere of 0.045 m.
  btRigidBody* Add(btCollisionShape* shape, const btVector3& at, const btQuaternion& turn, double mass, int type,
                   double minHalf) {
    shapes_.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(btScalar(mass), inertia);
    btRigidBody::btRigidBodyConstructionInfo info(btScalar(mass), nullptr, shape, inertia);
    info.m_startWorldTransform = btTransform(turn, at);
    info.m_friction = 0.5;
    info.m_restitution = 0.3;
    info.m_linearDamping = 0;
    info.m_angularDamping = btScalar(1 - std::exp(-0.05));
    info.m_linearSleepingThreshold = 0.15f;
    info.m_angularSleepingThreshold = 0.15f;
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* body = bodies_.back().get();
    if (mass > 0) {
      body->setCcdMotionThreshold(btScalar(minHalf * 0.5));
      body->setCcdSweptSphereRadius(btScalar(minHalf * 0.9));
    }
    // Type 1 gets the mask 1|2 and every other type gets mask 1, so two type 2 objects never meet.
    world_.addRigidBody(body, type, type == kType1 ? (kType1 | kType2) : kType1);
    return body;
  }
  // w, h and d are full sizes and are halved for btBoxShape. The 2 x 0.8 x 4 chassis gets minHalf
  // 0.4.
  btRigidBody* Box(double w, double h, double d, double x, double y, double z, double mass = 0, double pitch = 0,
                   double roll = 0, int type = kType1) {
    return Add(new btBoxShape(btVector3(btScalar(w / 2), btScalar(h / 2), btScalar(d / 2))),
               btVector3(btScalar(x), btScalar(y), btScalar(z)), Turn(pitch, roll), mass, type,
               std::min({w, h, d}) / 2);
  }
  btRigidBody* Ball(double r, double x, double y, double z, double mass = 0, int type = kType1) {
    return Add(new btSphereShape(btScalar(r)), btVector3(btScalar(x), btScalar(y), btScalar(z)),
               btQuaternion::getIdentity(), mass, type, r);
  }
  // A 200 x 200 slab 1 m thick, centred half a metre down, so its top lies at top.
  btRigidBody* Floor(double top = 0) { return Box(200, 1, 200, 0, top - 0.5, 0); }
  btTypedConstraint* Keep(btTypedConstraint* c) {
    constraints_.emplace_back(c);
    // True turns off contacts between the two linked bodies, so joined links do not push each
    // other apart.
    world_.addConstraint(c, true);
    return c;
  }
  // each gets the 1-based count of the tick just finished, which lets a callback stop or sample at
  // a given time.
  void Step(int n, const std::function<void(int)>& each = nullptr) {
    for (int i = 1; i <= n; ++i) {
      world_.stepSimulation(btScalar(kStep), 1, btScalar(kStep));
      if (each) each(i);
    }
  }
  btDiscreteDynamicsWorld& world() { return world_; }
  template <class T>
  T* Own(T* action) {
    actions_.emplace_back(action);
    world_.addAction(action);
    return action;
  }
  btPairCachingGhostObject* Ghost(btConvexShape* shape, const btVector3& at) {
    shapes_.emplace_back(shape);
    ghosts_.push_back(std::make_unique<btPairCachingGhostObject>());
    btPairCachingGhostObject* g = ghosts_.back().get();
    g->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    g->setCollisionShape(shape);
    g->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    // The ghost is type 2, so it meets only type 1 bodies: it passes through cars and other
    // ghosts.
    world_.addCollisionObject(g, kType2, kType1);
    return g;
  }
  // The raycaster is only kept alive for the vehicle that uses it; it is not added to the world.
  void KeepRaycaster(btVehicleRaycaster* r) { raycasters_.emplace_back(r); }

private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  btGhostPairCallback ghostCallback_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<std::unique_ptr<btTypedConstraint>> constraints_;
  std::vector<std::unique_ptr<btActionInterface>> actions_;
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts_;
  std::vector<std::unique_ptr<btVehicleRaycaster>> raycasters_;
};

inline btVector3 Pos(const btRigidBody* b) { return b->getCenterOfMassPosition(); }
inline btVector3 Vel(const btRigidBody* b) { return b->getLinearVelocity(); }
inline double Len(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }
inline void Free(btRigidBody* b, double lin = 0, double ang = 0) {
  // The flag keeps a later world gravity change from overwriting the zero gravity set next.
  // Damping defaults to 0 and replaces the angular drag that Add set.
  b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b->setGravity(btVector3(0, 0, 0));
  b->setDamping(btScalar(lin), btScalar(ang));
}
inline void SetVel(btRigidBody* b, const btVector3& v) {
  // Waking the body first makes the new velocity act even on a body that was sleeping.
  b->activate(true);
  b->setLinearVelocity(v);
}
inline void SetOmega(btRigidBody* b, const btVector3& w) {
  b->activate(true);
  b->setAngularVelocity(w);
}
inline void Friction(btRigidBody* b, double f) { b->setFriction(btScalar(f)); }
inline btVector3 Point(const btRigidBody* b, double x, double y, double z) {
  return b->getWorldTransform() * btVector3(btScalar(x), btScalar(y), btScalar(z));
}
// Takes the lowest y of the eight corners of a box with full sizes w, h and d, in its current
// pose.
inline double Lowest(const btRigidBody* b, double w, double h, double d) {
  double low = 1e30;
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1}) low = std::min(low, double(Point(b, sx * w / 2, sy * h / 2, sz * d / 2).y()));
  return low;
}

inline btVector3 V(double x, double y, double z) { return {btScalar(x), btScalar(y), btScalar(z)}; }

// A cylinder lying or standing any way: its lowest rim point, from 32 points a rim.
inline double CylinderLowest(const btRigidBody* b, double r, double h) {
  // Sampling can miss the true lowest rim point by up to r(1 - cos(pi/32)), about 0.005 r.
  double low = 1e30;
  for (int i = 0; i < 32; ++i) {
    const double a = 2 * kPi * i / 32;
    for (double y : {-h / 2, h / 2}) low = std::min(low, double(Point(b, r * std::cos(a), y, r * std::sin(a)).y()));
  }
  return low;
}
inline btRigidBody* Cylinder(Scene& s, double r, double h, const btVector3& at, double mass, double pitch = 0,
                             double roll = 0, int type = kType1) {
  // The cylinder's axis is its local y, with half height h/2.
  return s.Add(new btCylinderShape(V(r, h / 2, r)), at, Turn(pitch, roll), mass, type, std::min(r, h / 2));
}
// The body's local +y direction in world coordinates.
inline btVector3 Up(const btRigidBody* b) { return b->getWorldTransform().getBasis() * btVector3(0, 1, 0); }

// Billiards: balls of 57 mm on a cloth 4 x 40 m, its top at 0.
constexpr double kBR = 0.028575, kBM = 0.17;
inline btRigidBody* ClothBall(Scene& s, double x, double z) {
  // The centre is placed at kBR so the ball rests on a surface whose top is at 0. Bullet
  // multiplies the two bodies' frictions, so on the friction-1 cloth the contact friction is 0.2.
  btRigidBody* b = s.Ball(kBR, x, kBR, z, kBM);
  b->setRestitution(1);
  Friction(b, 0.2);
  b->setDamping(0, 0);
  return b;
}
inline btRigidBody* Cloth(Scene& s) {
  // The slab is 0.1 m thick and centred at -0.05, so its top is at 0.
  btRigidBody* t = s.Box(4, 0.1, 40, 0, -0.05, 0);
  Friction(t, 1);
  return t;
}

// A 10 cm marble that grips (friction 1) and does not bounce.
constexpr double kGR = 0.05;
inline btRigidBody* BigMarble(Scene& s, double x, double y, double z) {
  btRigidBody* m = s.Ball(kGR, x, y, z, 0.5);
  Friction(m, 1);
  m->setDamping(0, 0);
  m->setRestitution(0);
  return m;
}

// A car ------------------------------------------------------------------------------
struct Car {
  btRigidBody* chassis;
  btRaycastVehicle* vehicle;
};
inline Car MakeCar(Scene& s, double x, double z) {
  // The chassis is type 2, so it meets only type 1 bodies such as roads and floors. Disabling
  // deactivation keeps the vehicle from falling asleep while it coasts.
  btRigidBody* chassis = s.Box(2, 0.8, 4, x, 1.2, z, 800, 0, 0, kType2);
  chassis->setActivationState(DISABLE_DEACTIVATION);
  auto* raycaster = new btDefaultVehicleRaycaster(&s.world());
  s.KeepRaycaster(raycaster);
  btRaycastVehicle::btVehicleTuning tuning;
  // Per kilogram of chassis, as the raycast vehicle counts them: 30000 N/m and
  // 200000 N per metre a step, i.e. 3333 N s/m, on 800 kg.
  tuning.m_suspensionStiffness = 30000.0f / 800;
  tuning.m_suspensionCompression = 200000.0f * 60 / 3600 / 800;
  tuning.m_suspensionDamping = tuning.m_suspensionCompression;
  tuning.m_frictionSlip = 2;
  tuning.m_maxSuspensionForce = 1e6f;
  auto* vehicle = s.Own(new btRaycastVehicle(tuning, chassis, raycaster));
  // Right is x, up is y and forward is z, which Forward below relies on.
  vehicle->setCoordinateSystem(0, 1, 2);
  const double at[4][3] = {{-0.9, -0.4, 1.4}, {0.9, -0.4, 1.4}, {-0.9, -0.4, -1.4}, {0.9, -0.4, -1.4}};
  for (int i = 0; i < 4; ++i)
    vehicle->addWheel(btVector3(btScalar(at[i][0]), btScalar(at[i][1]), btScalar(at[i][2])), btVector3(0, -1, 0),
                      btVector3(-1, 0, 0), 0.3f, 0.4f, tuning, i < 2);
  return {chassis, vehicle};
}
inline void Road(Scene& s, double x, double z0, double z1) {
  // Lays 100 m slabs, 20 m wide with tops at 0, and stops once a whole slab would pass z1. For z0
  // 0 and z1 250 it lays 0..100 and 100..200, leaving 200..250 bare.
  for (double z = z0; z <= z1 - 100; z += 100) s.Box(20, 1, 100, x, -0.5, z + 50);
}
inline double Forward(const btRigidBody* chassis) {
  // The transpose of the rotation brings the world velocity into the chassis frame, and z there is
  // forward.
  return (chassis->getWorldTransform().getBasis().transpose() * Vel(chassis)).z();
}

// A player ---------------------------------------------------------------------------
struct Player {
  btPairCachingGhostObject* ghost;
  btKinematicCharacterController* controller;
  // The 0.4 radius capsule has a 1.0 core, so it is 1.8 m long and its centre sits 0.9 m above its
  // lowest point.
  double Feet() const { return ghost->getWorldTransform().getOrigin().y() - 0.9; }
  double X() const { return ghost->getWorldTransform().getOrigin().x(); }
  double Z() const { return ghost->getWorldTransform().getOrigin().z(); }
};
inline Player MakePlayer(Scene& s, double x, double y, double z) {
  auto* shape = new btCapsuleShapeZ(0.4f, 1.0f);  // the controller turns it upright
  // The ghost's centre is raised 0.9 so that the feet start at y.
  btPairCachingGhostObject* ghost = s.Ghost(shape, btVector3(btScalar(x), btScalar(y + 0.9), btScalar(z)));
  // 0.5 is the step height the controller may climb.
  auto* controller = s.Own(new btKinematicCharacterController(ghost, shape, 0.5f, btVector3(0, 1, 0)));
  controller->setGravity(btVector3(0, btScalar(-kG), 0));
  // 1e4 is far above the 99 m/s of the fastest drop, so the fall speed cap never bounds a fall
  // here.
  controller->setFallSpeed(1e4f);
  controller->setMaxSlope(btScalar(Rad(45)));
  return {ghost, controller};
}

// The rise after the first touch of a body dropped onto the floor.
inline double Rise(Scene& s, btRigidBody* body, double rest, int steps) {
  // Counts as touched once the vertical velocity rises above -0.01 m/s. From then on it keeps the
  // highest centre height, and it returns that height minus rest. If the body never slows that
  // much, the result stays near -1e30.
  bool touched = false;
  double top = -1e30;
  s.Step(steps, [&](int) {
    if (Vel(body).y() > -0.01) touched = true;
    if (touched) top = std::max(top, double(Pos(body).y()));
  });
  return top - rest;
}

// Five free 5 cm balls from x -3, 0.4 m apart along z, shot along +x at speed.
inline std::vector<btRigidBody*> Volley(Scene& s, double speed) {
  std::vector<btRigidBody*> balls;
  for (int i = 0; i <= 4; ++i) {
    // The balls sit at z -0.8, -0.4, 0, 0.4 and 0.8, each 1 kg, and Free leaves them without
    // gravity or damping.
    balls.push_back(s.Ball(0.05, -3, 0, -0.8 + 0.4 * i, 1));
    Free(balls.back());
    SetVel(balls.back(), btVector3(btScalar(speed), 0, 0));
  }
  return balls;
}

inline btVector3 Along(const btRigidBody* b, double x, double y, double z) {
  // Turns a direction only; the body's position is not added.
  return b->getWorldTransform().getBasis() * V(x, y, z);
}

// A joint's pivot as it lies on each of its two bodies (b null: a point in the world).
struct Pivots {
  const btRigidBody* a;
  btVector3 la;
  const btRigidBody* b;
  btVector3 lb;
};
inline btVector3 Local(const btRigidBody* body, const btVector3& world) {
  // Takes a world point into the body's frame.
  return body->getWorldTransform().inverse() * world;
}
inline Pivots Pivot(const btRigidBody* a, const btRigidBody* b, const btVector3& at) {
  // With no b, lb holds the world point itself, which WidestGap reads as is.
  return {a, Local(a, at), b, b ? Local(b, at) : at};
}
// Gives how far apart the two ends of each joint's pivot have drifted, and the largest of these;
// an empty list gives 0.
inline double WidestGap(const std::vector<Pivots>& joints) {
  double gap = 0;
  for (const Pivots& j : joints) {
    const btVector3 pb = j.b ? j.b->getWorldTransform() * j.lb : j.lb;
    gap = std::max(gap, double((j.a->getWorldTransform() * j.la - pb).length()));
  }
  return gap;
}
// A ball joint at the world point at (b null: a to the world).
inline void BallJoint(Scene& s, std::vector<Pivots>& joints, btRigidBody* a, btRigidBody* b, const btVector3& at) {
  // The pivots are taken from the bodies' current poses, so the bodies must already be in place.
  joints.push_back(Pivot(a, b, at));
  if (b)
    s.Keep(new btPoint2PointConstraint(*a, *b, Local(a, at), Local(b, at)));
  else
    s.Keep(new btPoint2PointConstraint(*a, Local(a, at)));
}
// A hinge at the world point at about the world axis pin (b null: a to the world).
inline btHingeConstraint* Hinge(Scene& s, std::vector<Pivots>& joints, btRigidBody* a, btRigidBody* b,
                                const btVector3& at, const btVector3& pin) {
  joints.push_back(Pivot(a, b, at));
  // The world pin is turned into each body's frame, so both bodies agree on the axis in the pose
  // they have now.
  const btVector3 axisA = a->getWorldTransform().getBasis().transpose() * pin;
  // Keep returns the hinge it was given, so the cast restores its type for callers that set
  // limits.
  if (!b) return static_cast<btHingeConstraint*>(s.Keep(new btHingeConstraint(*a, Local(a, at), axisA)));
  const btVector3 axisB = b->getWorldTransform().getBasis().transpose() * pin;
  return static_cast<btHingeConstraint*>(s.Keep(new btHingeConstraint(*a, *b, Local(a, at), Local(b, at), axisA,
                                                                      axisB)));
}

inline btVector3 Feet(const Player& p) { return V(p.X(), p.Feet(), p.Z()); }
// The height of the feet above a slope's top (its own y = top) along its normal.
inline double Above(const Player& p, const btRigidBody* slope, double top) {
  // top is the local y of the slope's top face. The feet's offset from that point is projected on
  // the slope's up direction, which gives a signed height that is negative when the feet are below
  // the surface.
  return (Feet(p) - slope->getWorldTransform() * V(0, top, 0)).dot(Along(slope, 0, 1, 0));
}

}  // namespace game_bullet
