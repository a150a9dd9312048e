/*
 * Keeps one process-wide pointer to the connected asset answers, which falls back to a static
 * default instance whose file loads return Null.
 */
#include "scene/asset_boundary.h"

#include "scene/entity.h"

namespace gh {

namespace {

AssetBoundary defaults;
AssetBoundary* current = &defaults;

}  // namespace

AssetBoundary& AssetBoundary::Get() { return *current; }

// A nullptr connects the defaults again, so Get always has an object to return.
void AssetBoundary::Set(AssetBoundary* answers) { current = answers ? answers : &defaults; }

Ref<TEntity> AssetBoundary::LoadAnimationTree(const std::string&) { return nullptr; }

Ref<TEntity> AssetBoundary::LoadModel(const std::string&, const Mat4f&) { return nullptr; }

}  // namespace gh
