#include "render/renderer_startup.h"

#include <GL/glew.h>

#include <cstdlib>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "assets/shader.h"
#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "render/buffer_commands.h"
#include "scene/entity_commands.h"
#include "scene/script_boundary.h"

namespace gh {

void SetBaseGLState() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_NORMALIZE);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

namespace {

// A shader that cannot be had ends the start-up with this message, whatever the
// shader code reported before it.
void LoadQueryShader() {
  try {
    QueryShader = LoadShader("abstract::query.vert", "", "", 120);
  } catch (const EngineError&) {
    QueryShader = nullptr;
  }
  if (!QueryShader) AppLog("Failed to load occlusion query shader.", kLogError);
}

// The unit cube's surface with positions and indices only; it outlives the cube mesh
// it is taken from.
void MakeQueryBoxSurface() {
  if (QueryBoxSurface) return;
  Ref<TMesh> cube = CreateCube(nullptr);
  Ref<TSurface> box = cube->GetSurface(1);
  box->normalarray = nullptr;
  box->texcoordarray[0] = nullptr;
  box->binormalarray = nullptr;
  box->tangentarray = nullptr;
  box->colorarray = nullptr;
  box->GeometryChanged();
  cube->surfaces->Clear();
  cube->surfaces_.clear();
  FreeEntity(cube.get());
  QueryBoxSurface = box;
}

}  // namespace

Ref<TShader> QueryShader;

double LeadingVersionNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t end = i;
  bool dot = false;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !dot))) {
    if (text[end] == '.') dot = true;
    ++end;
  }
  return end > i ? std::strtod(text.substr(i, end - i).c_str(), nullptr) : 0.0;
}

GLDriverInfo ReadGLDriverInfo() {
  GLDriverInfo info;
  info.version = GLVersionString();
  info.glslVersion = GLSLVersionString();
  info.renderer = GLRendererString();
  info.vendor = GLVendorString();
  info.textureUnits = GLMaxTextureImageUnits();
  info.shaderModel4 = GLExtensionSupported("GL_EXT_gpu_shader4");
  info.instancing = GLExtensionSupported("GL_ARB_draw_instanced");
  info.drawBuffers2 = GLExtensionSupported("GL_EXT_draw_buffers2");
  info.vendorClass = GPUVendor();
  return info;
}

int StartRenderer(const GLDriverInfo& info, const std::string& startFolder) {
  AppLog("Vexmoor Engine 2.5");
  AppLog("Initializing Renderer...");
  AppLog("OpenGL Version: " + info.version);
  AppLog("GLSL Version: " + info.glslVersion);
  AppLog("Render device: " + info.renderer);
  AppLog("Vendor: " + info.vendor);
  // A driver that reports exactly 1.20 passes.
  if (LeadingVersionNumber(info.glslVersion) < 1.2 - 1e-9) {
    AppLog("GLSL 1.20 is not supported.  Please update your graphics drivers or replace your hardware.", kLogError);
  }
  SetBaseGLState();
  ShaderModel4Supported = info.shaderModel4;
  InstancingSupported = info.instancing;
  DrawBuffers2Supported = info.drawBuffers2;
  AppLog("DrawBuffers2 supported: " + std::to_string(DrawBuffers2Supported));
  if (info.textureUnits <= 15) return 0;
  AppLog(std::to_string(info.textureUnits) + " texture units supported.");
  MaxBatchSize = 1;
  if (InstancingSupported) {
    InstancingMode = 2;
    MaxBatchSize = info.vendorClass == 1 ? 64 : 32;
  }
  AppLog("GPU instancing supported: " + std::to_string(InstancingSupported));
  if (InstancingSupported) AppLog("Max batch size: " + std::to_string(MaxBatchSize));
  AppLog("Shader model 4.0 supported: " + std::to_string(ShaderModel4Supported));
  AppLog("Conditional render supported: " + std::to_string(ConditionalRenderSupported));
  LoadQueryShader();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  MakeQueryBoxSurface();
  // The engine start-up made the back buffer; programs that skip it have none.
  if (!currentbuffer && BackBuffer()) SetBuffer(BackBuffer());
  ScriptBoundary::Get().RunFolder(startFolder);
  return 1;
}

int InitRender() {
  // The world construction that runs this has made the global Lua state already.
  if (RendererStarted) return 0;
  // The GL part needs the window's context; a world made before the window opens
  // (tests without a display) leaves it for a later world.
  if (!GraphicsOpen()) return 0;
  RendererStarted = 1;
  StartRenderer(ReadGLDriverInfo(), AppDir() + "/Scripts/start");
  return 0;
}

}  // namespace gh
