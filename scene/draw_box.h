#pragma once
// Debug drawing of a box in the current GL state: mode 0 draws its twelve edges, mode 1
// the renderer's unit cube surface placed on it, any other mode nothing.
#include "math/box.h"

namespace gh {

class TAABB;

int DrawAABB(const AABBf& box, int mode);
int DrawAABB(TAABB* box, int mode);

}  // namespace gh
