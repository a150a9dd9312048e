/*
 * Defines the scene graph's global flags and counters with their starting values.
 */
#include "foundation/engine_globals.h"

namespace gh {

int frustumtestflag = 1;
int worldupdating = 0;
int CullTick = 0;
int occlusioncullingenabled = 1;
int debugscenegraph = 0;

}  // namespace gh
