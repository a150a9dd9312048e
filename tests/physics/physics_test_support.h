#pragma once
// Helpers for tests that drive the physics library through the engine's binding: the
// library is loaded from the build's application folder; worlds, collisions and bodies
// are made and cleaned up by small owners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/physics_library.h"

namespace gh::test {

inline constexpr float kStep = 1.0f / 60.0f;
inline constexpr float kGravity = -9.81f;

// Loads the library (once per process) from the application folder of this build.
inline void LoadPhysicsLayer() {
  if (!LoadNewton()) {
    SetPhysicsLibraryPath(std::string(GH_APP_DIR) + "/libghphysics.so");
    SetJointLibraryPath(std::string(GH_APP_DIR) + "/libghphysics.so");
    UnloadNewton();
    UnloadJointLibrary();
    ASSERT_NE(LoadNewton(), nullptr);
  }
  ASSERT_NE(LoadJointLibrary(), nullptr);
}

struct Mat {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Mat At(float x, float y, float z) {
    Mat r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
  }
  // Turned by `degrees` about y (a point's x goes toward -z).
  static Mat Yaw(float degrees, float x = 0, float y = 0, float z = 0) {
    Mat r = At(x, y, z);
    const float a = degrees * float(M_PI) / 180, c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
  }
  // Turned by `degrees` about z.
  static Mat Roll(float degrees, float x = 0, float y = 0, float z = 0) {
    Mat r = At(x, y, z);
    const float a = degrees * float(M_PI) / 180, c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
  }
  float x() const { return m[12]; }
  float y() const { return m[13]; }
  float z() const { return m[14]; }
};

struct Vec {
  float v[3] = {0, 0, 0};
  float x() const { return v[0]; }
  float y() const { return v[1]; }
  float z() const { return v[2]; }
};

// Adds the engine's gravity as a force, the way bodies do.
inline void GravityCallback(const TNewtonBody* body, float, int) {
  float mass, ix, iy, iz;
  NewtonBodyGetMassMatrix(body, &mass, &ix, &iy, &iz);
  const float force[3] = {0, mass * kGravity, 0};
  NewtonBodyAddForce(body, force);
}

// A world that is destroyed at the end of the test, with the library loaded.
class PhysicsTest : public ::testing::Test {
protected:
  void SetUp() override {
    LoadPhysicsLayer();
    world = NewtonCreate();
  }
  void TearDown() override { NewtonDestroy(world); }

  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) NewtonUpdate(world, kStep);
  }

  // A body on a collision the test no longer needs to hold.
  TNewtonBody* MakeBody(TNewtonCollision* collision, const Mat& at, float mass) {
    TNewtonBody* body = NewtonCreateBody(world, collision);
    NewtonReleaseCollision(world, collision);
    NewtonBodySetMatrix(body, at.m);
    if (mass > 0) {
      float inertia[3], origin[3];
      NewtonConvexCollisionCalculateInertialMatrix(collision, inertia, origin);
      NewtonBodySetMassMatrix(body, mass, mass * inertia[0], mass * inertia[1], mass * inertia[2]);
      NewtonBodySetCentreOfMass(body, origin);
      NewtonBodySetForceAndTorqueCallback(body, GravityCallback);
    }
    return body;
  }
  TNewtonBody* MakeBox(float sx, float sy, float sz, const Mat& at, float mass) {
    return MakeBody(NewtonCreateBox(world, sx, sy, sz, 0, nullptr), at, mass);
  }
  static Mat MatrixOf(const TNewtonBody* body) {
    Mat m;
    NewtonBodyGetMatrix(body, m.m);
    return m;
  }
  static Vec VelocityOf(const TNewtonBody* body) {
    Vec v;
    NewtonBodyGetVelocity(body, v.v);
    return v;
  }

  TNewtonWorld* world = nullptr;
};

}  // namespace gh::test
