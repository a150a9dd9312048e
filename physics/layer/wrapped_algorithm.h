#pragma once
// A pair algorithm that meets its pair through the one the dispatcher met it with before
// (`inner`, which it owns) and adds what it does around that call; and the create
// function that makes it around what `inner` makes. The dispatcher's pool holds it.
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include <new>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class WrappedAlgorithm : public btCollisionAlgorithm {
public:
  WrappedAlgorithm(const btCollisionAlgorithmConstructionInfo& info, btCollisionAlgorithm* inner)
      : btCollisionAlgorithm(info), inner_(inner) {}
  ~WrappedAlgorithm() override {
    inner_->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(inner_);
  }
  WrappedAlgorithm(const WrappedAlgorithm&) = delete;
  WrappedAlgorithm& operator=(const WrappedAlgorithm&) = delete;

  btScalar calculateTimeOfImpact(btCollisionObject* a, btCollisionObject* b, const btDispatcherInfo& info,
                                 btManifoldResult* out) override {
    return inner_->calculateTimeOfImpact(a, b, info, out);
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override { inner_->getAllContactManifolds(manifolds); }

protected:
  btCollisionAlgorithm* inner_;
};

// Makes a WrappedAlgorithm of the kind Wrap set around what `inner` makes for the pair.
struct WrappingCreateFunc : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                 const btCollisionObjectWrapper* a,
                                                 const btCollisionObjectWrapper* b) override {
    btCollisionAlgorithm* met = inner->CreateCollisionAlgorithm(info, a, b);
    if (wraps && !wraps(*a, *b)) return met;
    return make(info.m_dispatcher1->allocateCollisionAlgorithm(size), info, met);
  }
  btCollisionAlgorithmCreateFunc* inner = nullptr;
  // Whether a pair gets the wrapper (null: every pair); the others are met by what
  // `inner` makes alone, and a body whose shape changes has its pairs made anew.
  bool (*wraps)(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b) = nullptr;
  int size = 0;
  btCollisionAlgorithm* (*make)(void* memory, const btCollisionAlgorithmConstructionInfo& info,
                                btCollisionAlgorithm* inner) = nullptr;
};

// Sets `create` to make Algorithm (a WrappedAlgorithm) around what `inner` makes, for the
// pairs that `wraps` lets through.
template <class Algorithm>
void Wrap(WrappingCreateFunc& create, btCollisionAlgorithmCreateFunc* inner,
          bool (*wraps)(const btCollisionObjectWrapper&, const btCollisionObjectWrapper&) = nullptr) {
  // The pool the dispatcher takes algorithms from holds the largest of Bullet's own.
  static_assert(sizeof(Algorithm) <= sizeof(btConvexConvexAlgorithm));
  create.inner = inner;
  create.wraps = wraps;
  create.size = static_cast<int>(sizeof(Algorithm));
  create.make = [](void* memory, const btCollisionAlgorithmConstructionInfo& info,
                   btCollisionAlgorithm* met) -> btCollisionAlgorithm* { return new (memory) Algorithm(info, met); };
}

}  // namespace gh::phys
