#pragma once
// What the renderer tells the engine uniforms of every shader (assets/shader.h): the
// size of the current render buffer. The cameras add their values to the same hooks.
namespace gh {

void InstallRenderShaderHooks();

}  // namespace gh
