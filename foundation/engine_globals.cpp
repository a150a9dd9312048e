// Engine globals that layers below their owner read: they are defined here, at the
// bottom, so that reading one never reaches up a layer.
#include "foundation/engine_globals.h"

namespace gh {

int RendererStarted = 0;
int ShaderModel4Supported = 0;
int InstancingSupported = 0;
int DrawBuffers2Supported = 0;
int ConditionalRenderSupported = 0;
int InstancingMode = 0;
int MaxBatchSize = 1;

}  // namespace gh
