#pragma once
// A static container of placed collisions ("proxies"), one per instance. Proxy handles
// stay valid while other proxies come and go. A proxy's matrix may carry scale: the
// member is then scaled along its own axes (exact for uniform scale and for members
// whose offset turns axes onto axes).
#include "physics/layer/collision.h"

namespace gh::phys {

class SceneCollision;

class SceneProxy : public TNewtonSceneProxy {
public:
  SceneProxy(SceneCollision* scene, Collision* member, int index);
  ~SceneProxy();
  SceneProxy(const SceneProxy&) = delete;
  SceneProxy& operator=(const SceneProxy&) = delete;

  SceneCollision* Scene() const { return scene_; }
  Collision* Member() const { return member_; }
  const btTransform& Matrix() const { return matrix_; }
  int Index() const { return index_; }
  void SetIndex(int index) { index_ = index; }
  // The child transform and shape that stand for this proxy in the scene's compound.
  void Place(const btTransform& matrix, btTransform& childTransform, btCollisionShape*& childShape);

  static SceneProxy* FromHandle(const TNewtonSceneProxy* handle);

private:
  SceneCollision* scene_;
  Collision* member_;
  int index_;
  btTransform matrix_;                        // as given, scale included
  std::unique_ptr<btCollisionShape> scaled_;  // when the matrix carries scale
};

class SceneCollision : public Collision {
public:
  explicit SceneCollision(int shapeId);
  ~SceneCollision() override;

  SceneProxy* CreateProxy(Collision* member);
  void DestroyProxy(SceneProxy* proxy);
  void SetProxyMatrix(SceneProxy* proxy, const float* matrix);
  // Tightens the bounds after proxies moved or went.
  void Optimize();
  const std::vector<std::unique_ptr<SceneProxy>>& Proxies() const { return proxies_; }

  btCollisionShape* Shape() override { return shape_.get(); }
  bool IsStaticOnly() const override { return true; }
  void ForEachPolygon(const btTransform& placement, PolygonVisitor& visitor) const override;
  std::unique_ptr<btCollisionShape> MakeScaled(const btVector3& scale) const override;
  void WritePayload(ByteWriter& out) const override;
  void FillInfo(NewtonCollisionInfo& info) const override;

private:
  // The compound's bounds grow with each proxy change; Optimize recomputes them.
  class Shape_ : public btCompoundShape {
  public:
    Shape_() : btCompoundShape(true) {}
    void Grow(const btTransform& t, const btCollisionShape* shape);
  };

  std::unique_ptr<Shape_> shape_;
  std::vector<std::unique_ptr<SceneProxy>> proxies_;  // in child order
};

}  // namespace gh::phys
