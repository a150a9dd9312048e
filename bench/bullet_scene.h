// A bare btDiscreteDynamicsWorld set up as the engine's physics world is: the engine's
// contact materials for bodies of the default values, several contact points per convex
// pair and step, the layer's sleeping thresholds and angular drag, the solver
// iterations asked for. Benchmarks step it beside the engine's world.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace bench {

// The engine's contact materials for two bodies with the default values: elasticity
// 0.3 x 0.3, friction 0.5 x 0.5, softness 0.5 x 0.5 (the layer's contact ERP for it).
inline constexpr float kBodyElasticity = 0.3f, kBodyFriction = 0.5f;
inline constexpr float kContactErp = 0.2f + 0.6f * (1 - 0.5f * 0.5f);
// The layer's: velocities below these for two seconds put a body to sleep; angular drag
// of 0.05 per second.
inline constexpr float kSleepThreshold = 0.15f;
inline constexpr float kAngularDrag = 0.05f;

// Bullet's hook for new contact points: the engine's softness, as the layer sets it.
inline bool SetContactMaterial(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                               const btCollisionObjectWrapper*, int, int) {
  point.m_contactERP = kContactErp;
  point.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
  return true;
}

class BulletScene {
public:
  explicit BulletScene(int iterations) {
    configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
    // The layer's contact generation: several points per convex pair and step.
    configuration_->setConvexConvexMultipointIterations();
    configuration_->setPlaneConvexMultipointIterations();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                          configuration_.get());
    dynamics_->setGravity(btVector3(0, -9.81f, 0));
    dynamics_->getSolverInfo().m_numIterations = iterations;
    gContactAddedCallback = &SetContactMaterial;
  }
  ~BulletScene() {
    for (auto& b : bodies_) dynamics_->removeRigidBody(b.get());
  }
  BulletScene(const BulletScene&) = delete;
  BulletScene& operator=(const BulletScene&) = delete;

  // A shape the scene keeps for its bodies.
  btCollisionShape* Keep(btCollisionShape* shape) {
    shapes_.emplace_back(shape);
    return shape;
  }
  // A body of the mass (0: static) at the pose or place; a dynamic one stays awake
  // unless sleeping is asked for.
  btRigidBody& Add(btCollisionShape* shape, const btVector3& at, float mass, bool sleeping = false) {
    return Add(shape, btTransform(btQuaternion::getIdentity(), at), mass, sleeping);
  }
  btRigidBody& Add(btCollisionShape* shape, const btTransform& at, float mass, bool sleeping = false) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    states_.emplace_back(new btDefaultMotionState(at));
    bodies_.emplace_back(new btRigidBody(mass, states_.back().get(), shape, inertia));
    btRigidBody& b = *bodies_.back();
    b.setRestitution(kBodyElasticity);  // Bullet multiplies the two bodies' values, as the engine does
    b.setFriction(kBodyFriction);
    b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    b.setSleepingThresholds(kSleepThreshold, kSleepThreshold);
    b.setDamping(0, 1 - std::exp(-kAngularDrag));
    if (mass > 0 && !sleeping) b.setActivationState(DISABLE_DEACTIVATION);
    dynamics_->addRigidBody(&b);
    poses_.resize(bodies_.size() * 16);
    return b;
  }
  // One step, then the poses of the bodies that moved, as the engine's entities get them.
  void Step(float seconds = 1.0f / 60.0f) {
    dynamics_->stepSimulation(seconds, 0);
    for (size_t b = 0; b < bodies_.size(); ++b) {
      if (!bodies_[b]->isActive() || bodies_[b]->isStaticObject()) continue;
      bodies_[b]->getWorldTransform().getOpenGLMatrix(&poses_[b * 16]);
      ++stepped_;
    }
  }
  // The moving bodies' poses handed out since the scene was made: one per awake body
  // and step, as the engine's world counts the bodies each update brought up to date.
  long long BodiesStepped() const { return stepped_; }
  const std::vector<std::unique_ptr<btRigidBody>>& Bodies() const { return bodies_; }
  btDiscreteDynamicsWorld& Dynamics() { return *dynamics_; }

private:
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btMotionState>> states_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<float> poses_;
  long long stepped_ = 0;
};

}  // namespace bench
