#pragma once
// Raw Bullet beside the engine in the tests that compare with it: a bare
// btDiscreteDynamicsWorld with the engine's gravity, contact stiffness, solver
// iterations, sleeping thresholds and drag, and bodies whose materials are the
// engine's defaults (Bullet combines restitution and friction as products, as the
// engine combines elasticities and frictions).
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "math/tvec.h"
#include "math/vector.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/physics_library.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"

namespace gh::test {

class BulletWorld {
public:
  BulletWorld() {
    dispatcher_ = std::make_unique<btCollisionDispatcher>(&configuration_);
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), &broadphase_, &solver_, &configuration_);
    world_->setGravity(btVector3(0, -9.81f, 0));
    world_->getSolverInfo().m_numIterations = 10;
    world_->getSolverInfo().m_erp = 0.65f;
  }
  ~BulletWorld() {
    for (auto& b : bodies_) world_->removeRigidBody(b.get());
  }
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  // Static when mass is 0. Elasticity 0.3 and friction 0.5 as the engine's bodies.
  btRigidBody* Add(btCollisionShape* shape, float mass, const btTransform& at, int group = 1, int mask = -1) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_restitution = 0.3f;
    info.m_friction = 0.5f;
    info.m_linearSleepingThreshold = info.m_angularSleepingThreshold = 0.15f;
    info.m_angularDamping = 1 - std::exp(-0.05f);
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    bodies_.back()->setWorldTransform(at);
    world_->addRigidBody(bodies_.back().get(), group, mask);
    return bodies_.back().get();
  }
  btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, int group = 1, int mask = -1) {
    return Add(shape, mass, btTransform(btMatrix3x3::getIdentity(), at), group, mask);
  }
  // Kept while the world lives.
  btCollisionShape* Keep(std::unique_ptr<btCollisionShape> shape) {
    shapes_.push_back(std::move(shape));
    return shapes_.back().get();
  }
  void Keep(std::unique_ptr<btTriangleMesh> mesh) { meshes_.push_back(std::move(mesh)); }
  const float* Keep(std::vector<float> heights) {
    heights_.push_back(std::make_unique<std::vector<float>>(std::move(heights)));
    return heights_.back()->data();
  }
  void Remove(btRigidBody* body) { world_->removeRigidBody(body); }
  // One step of the engine's 60 a second.
  void Step() { world_->stepSimulation(1.0f / 60, 0, 1.0f / 60); }
  btDiscreteDynamicsWorld& World() { return *world_; }

private:
  btDefaultCollisionConfiguration configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<btTriangleMesh>> meshes_;
  std::vector<std::unique_ptr<std::vector<float>>> heights_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

// Bullet's own continuous collision on a body: swept when a step would carry it
// farther than `inner` (the radius of the biggest ball inside it), by a ball a little
// smaller than that.
inline void SweptInBullet(btRigidBody* body, float inner) {
  body->setCcdMotionThreshold(inner);
  body->setCcdSweptSphereRadius(0.9f * inner);
}

// A body of ours without gravity or drag; Bullet's likewise (after it joined its world,
// which hands each body the world's gravity).
inline void Drifting(TBody* body) {
  body->SetGravityMode(0);
  SetBodyDamping(body, 0, 0);
}
inline void Drifting(btRigidBody* body) {
  body->setGravity(btVector3(0, 0, 0));
  body->setDamping(0, 0);
}

inline btVector3 Vector(const Ref<TVec3>& v) { return btVector3(v->x, v->y, v->z); }
inline btVector3 Vector(const Vec3f& v) { return btVector3(v.x, v.y, v.z); }

// A body of ours as Bullet's bodies report themselves: its pose, its velocity and its
// turning in rad/s.
inline btTransform PoseOf(TBody* body) {
  float m[16];
  NewtonBodyGetMatrix(body->LibraryBody(), m);
  btTransform t;
  t.setFromOpenGLMatrix(m);
  return t;
}
inline btVector3 VelocityOf(TBody* body) { return Vector(GetBodyVelocity(body, 1)); }
inline btVector3 TurningOf(TBody* body) { return Vector(GetBodyOmega(body, 1)) * (SIMD_PI / 180); }

// A terrain of n x n samples `spacing` apart, centred on the origin (sample i at
// spacing * (i - n / 2)), its height a function of x and z, on both sides.
class MatchedTerrain {
public:
  MatchedTerrain(int n, float spacing, float altitude, const std::function<float(float x, float z)>& height)
      : n_(n), spacing_(spacing), altitude_(altitude), heights_(size_t(n) * size_t(n)) {
    ours_ = CreateTerrain(n);
    const float scale[3] = {spacing, altitude, spacing};
    ours_->SetScale(scale);
    ours_->SetCollisionType(1, 0);
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // The sample the engine keeps (16 bits of the altitude), on both sides.
        const float kept = std::round(height(spacing * float(x - n / 2), spacing * float(z - n / 2)) / altitude *
                                      65535) /
                           65535;
        SetTerrainHeight(ours_.get(), x, z, kept);
        heights_[size_t(z) * size_t(n) + size_t(x)] = kept * altitude;
      }
  }
  TTerrain* Ours() const { return ours_.get(); }
  void AddTo(BulletWorld& bullet, int group = 1, int mask = -1) const {
    // Bullet centres a height field on its bounds; each cell is split along the
    // diagonal from sample (x, z) to (x + 1, z + 1), as the engine's.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(n_, n_, bullet.Keep(heights_), 1, 0, altitude_, 1,
                                                             PHY_FLOAT, true);
    shape->setLocalScaling(btVector3(spacing_, 1, spacing_));
    bullet.Add(bullet.Keep(std::move(shape)), 0,
               btTransform(btMatrix3x3::getIdentity(), btVector3(-spacing_ / 2, altitude_ / 2, -spacing_ / 2)), group,
               mask);
  }

private:
  int n_;
  float spacing_, altitude_;
  std::vector<float> heights_;
  Ref<TTerrain> ours_;
};

}  // namespace gh::test
