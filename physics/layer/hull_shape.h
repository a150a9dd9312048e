#pragma once
// A hull's Bullet shape that knows how thin it is. Its own box does not tell: a plate
// whose points were turned 45 degrees before the hull was made lies in a box as thick
// as it is wide. How far a body may close in on another in a step before it needs
// contacts at the time of impact depends on it (continuous_dynamics_world.h).
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <vector>

namespace gh::phys {

class HullShape : public btConvexHullShape {
public:
  // `faceNormals`: the outward normals of the hull's faces, in its unscaled frame.
  explicit HullShape(std::vector<btVector3> faceNormals) : faceNormals_(std::move(faceNormals)) {}

  // Half the least width of the solid (its margin included) across any of its faces or
  // along its own axes. Measured by Measure(), once the points and the margin are in.
  btScalar HalfThickness() const { return halfThickness_; }
  void Measure();

  void setLocalScaling(const btVector3& scaling) override;

private:
  std::vector<btVector3> faceNormals_;
  btScalar halfThickness_ = 0;
};

}  // namespace gh::phys
