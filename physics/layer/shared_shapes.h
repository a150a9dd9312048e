#pragma once
// Primitive shapes of one kind and size, shared: the collisions of a pile of like
// bodies then hand Bullet one shape, which its bounds and contact passes read for
// every body and pair, rather than one each lying among the bodies' other objects.
// A shared shape is never changed after it is built (scaled copies are made anew).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "physics/layer/layer_common.h"

namespace gh::phys {

// What a primitive shape is built from: its kind and the bits of its three sizes.
using SharedShapeKey = std::array<uint32_t, 4>;
SharedShapeKey MakeSharedShapeKey(int kind, const btVector3& size);

// The live shape of the key, or a new one from build, kept while anyone holds it. Safe
// from any thread (collisions may be made beside a tree built on another).
std::shared_ptr<btConvexShape> SharedShape(const SharedShapeKey& key,
                                           const std::function<std::unique_ptr<btConvexShape>()>& build);

}  // namespace gh::phys
