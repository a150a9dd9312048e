#pragma once
// The framework module start-up: the engine module first, then the renderer and
// layer modules. Runs once per process.

namespace gh {

int InitFrameworkModule();

}  // namespace gh
