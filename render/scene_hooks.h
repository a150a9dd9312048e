#pragma once
// The renderer's answers to the scene graph's render hooks (scene/render_hooks.h):
// occlusion queries, the query shader and box, the guide shader.
namespace gh {

void InstallRenderSceneHooks();

// The camera's query pass draws the query box many times with one set-up: between
// these, query draws only draw. Begin gives false while there is no query box.
bool BeginQueryBox();
void EndQueryBox();

}  // namespace gh
