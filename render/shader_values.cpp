/*
 * Installs the shader hook that reports the current buffer's width and height, returning false
 * when no buffer is current or either size is not positive.
 */
#include "render/shader_values.h"

#include "assets/shader.h"
#include "foundation/engine_globals.h"
#include "render/buffer.h"

namespace gh {

void InstallRenderShaderHooks() {
  TheShaderHooks().currentBufferSize = [](int* width, int* height) {
    if (!currentbuffer) return false;
    *width = currentbuffer->Width();
    *height = currentbuffer->Height();
    return *width > 0 && *height > 0;
  };
}

}  // namespace gh
