#include "physics/layer/box_part_contacts.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "physics/layer/convex_parts.h"
#include "physics/layer/time_of_impact.h"

namespace gh::phys {
namespace {

// Meets the pair through the algorithm the dispatcher met it with before, the box in it
// cut down to its part near the other shape.
class BoxPartAlgorithm : public WrappedAlgorithm {
public:
  using WrappedAlgorithm::WrappedAlgorithm;
  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* out) override;
};

// Cylinders, cones and capsules meet a box by its part near them already.
bool Round(int kind) {
  return kind == CYLINDER_SHAPE_PROXYTYPE || kind == CONE_SHAPE_PROXYTYPE || kind == CAPSULE_SHAPE_PROXYTYPE;
}

void BoxPartAlgorithm::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                        const btDispatcherInfo& info, btManifoldResult* out) {
  const bool boxFirst = a->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
  const btCollisionObjectWrapper& box = boxFirst ? *a : *b;
  const btCollisionObjectWrapper& other = boxFirst ? *b : *a;
  btBoxShape crop(btVector3(1, 1, 1));
  btTransform cropPlace;
  if (!Crop(*static_cast<const btConvexShape*>(box.getCollisionShape()), box.getWorldTransform(),
            other.getWorldTransform().getOrigin(),
            static_cast<const btConvexShape*>(other.getCollisionShape())->getAngularMotionDisc(), crop, cropPlace)) {
    inner_->processCollision(a, b, info, out);
    return;
  }
  // The part stands for the box: the same body, its contacts placed on the body.
  const btCollisionObjectWrapper part(&box, &crop, box.getCollisionObject(), cropPlace, box.m_partId, box.m_index);
  const btCollisionObjectWrapper* was0 = out->getBody0Wrap();
  const btCollisionObjectWrapper* was1 = out->getBody1Wrap();
  if (was0 == &box) out->setBody0Wrap(&part);
  if (was1 == &box) out->setBody1Wrap(&part);
  inner_->processCollision(boxFirst ? &part : a, boxFirst ? b : &part, info, out);
  out->setBody0Wrap(was0);
  out->setBody1Wrap(was1);
}

}  // namespace

void BoxPartContacts::Register(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration,
                               btCollisionAlgorithmCreateFunc& ball) {
  // What the configuration makes for two hulls is its general convex pair.
  btCollisionAlgorithmCreateFunc* general =
      configuration.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE);
  Wrap<BoxPartAlgorithm>(general_, general);
  Wrap<BoxPartAlgorithm>(ball_, &ball);
  for (int kind = 0; kind < CONCAVE_SHAPES_START_HERE; ++kind) {
    if (kind == BOX_SHAPE_PROXYTYPE || Round(kind)) continue;
    WrappingCreateFunc& create = kind == SPHERE_SHAPE_PROXYTYPE ? ball_ : general_;
    if (configuration.getCollisionAlgorithmCreateFunc(kind, BOX_SHAPE_PROXYTYPE) == general)
      dispatcher.registerCollisionCreateFunc(kind, BOX_SHAPE_PROXYTYPE, &create);
    if (configuration.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, kind) == general)
      dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, kind, &create);
  }
}

}  // namespace gh::phys
