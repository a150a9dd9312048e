/*
 * Keeps the connected renderer answers; until Set is called, or after Set(nullptr), the static
 * defaults answer.
 */
#include "scene/render_boundary.h"

namespace gh {

namespace {

RenderBoundary defaults;
RenderBoundary* current = &defaults;

}  // namespace

RenderBoundary& RenderBoundary::Get() { return *current; }

void RenderBoundary::Set(RenderBoundary* answers) { current = answers ? answers : &defaults; }

}  // namespace gh
