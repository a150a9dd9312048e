/*
 * Builds, caches and binds GLSL programs through the ARB shader-object entry points. LoadShader
 * resolves the two paths and reuses a cached TShaderReference that still has live handles.
 * Otherwise it makes a new reference, which loads the sources, compiles them and stores itself in
 * shadercache under its key. Each TShader handle raises the reference's refcount, and its
 * destructor lowers it again; the last handle calls Free, which drops the cache entry and deletes
 * the GL objects. Enabling a reference compiles it on demand, binds it, and rewrites the engine
 * uniforms from the globals here and from the renderer.
 */
#include "assets/shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>

#include "assets/shader_commands.h"
#include "assets/vertex_array.h"
#include "foundation/abstract_file_system.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/tvec.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/render_boundary.h"
#include "scene/world.h"

namespace gh {

// The handle last bound through SetShader, Null when none is bound. Compile and TShader's setters
// save it and bind it again around their own binding.
Ref<TShader> currentshader;
// Read by SetUniforms at every enable into the bumpscale, specular and gloss uniforms of the
// program.
float shaderbumpscale = 1.0f, shaderspecular = 1.0f, shadergloss = 0.5f;
float shadervegetationviewdistance = 0, shadervegetationheight = 0;
// Uploaded by SetUniforms as a vec3 and a float each time a program is enabled or rebound.
float currentterrainscale[3] = {1, 1, 1};
float currentterrainsize = 0;

// Uses the location that Initialize cached with report 0, so a program without the attribute gives
// -1 here without a warning.
int CurrentBoneIndexAttribute() {
  TShaderReference* r = currentshader ? currentshader->reference.get() : nullptr;
  return r && r->attribute_boneindices ? r->attribute_boneindices->index : -1;
}

// The map is heap-allocated and never deleted, so it outlives every static object and a Free
// running at shutdown still finds it.
std::map<std::string, Ref<TShaderReference>>& shadercache() {
  static auto* cache = new std::map<std::string, Ref<TShaderReference>>();
  return *cache;
}

namespace {

// The engine uniforms in declaration order: the GLSL name and the field it binds.
struct EngineUniform {
  const char* name;
  Ref<TUniform> TShaderReference::*field;
};

// clang-format off
#define GH_ENGINE_UNIFORM(n) {#n, &TShaderReference::uniform_##n}
constexpr EngineUniform kEngineUniforms[] = {
    GH_ENGINE_UNIFORM(apptime),          GH_ENGINE_UNIFORM(ignorenormals),
    GH_ENGINE_UNIFORM(rnd),              GH_ENGINE_UNIFORM(instanceoffset),
    GH_ENGINE_UNIFORM(terrainscale),     GH_ENGINE_UNIFORM(vegetationviewdistance),
    GH_ENGINE_UNIFORM(vegetationheight), GH_ENGINE_UNIFORM(bonecount),
    GH_ENGINE_UNIFORM(instancepasssize), GH_ENGINE_UNIFORM(bumpscale),
    GH_ENGINE_UNIFORM(specular),         GH_ENGINE_UNIFORM(gloss),
    GH_ENGINE_UNIFORM(animmatrix),       GH_ENGINE_UNIFORM(meshmatrix),
    GH_ENGINE_UNIFORM(instancematrix),   GH_ENGINE_UNIFORM(instancediffuse),
    GH_ENGINE_UNIFORM(buffersize),       GH_ENGINE_UNIFORM(bufferaspect),
    GH_ENGINE_UNIFORM(camerazoom),       GH_ENGINE_UNIFORM(camerarange),
    GH_ENGINE_UNIFORM(cameraposition),   GH_ENGINE_UNIFORM(cameramat3),
    GH_ENGINE_UNIFORM(cameramat4),       GH_ENGINE_UNIFORM(camerainversemat3),
    GH_ENGINE_UNIFORM(camerainversemat4), GH_ENGINE_UNIFORM(modelviewprojectionmatrix),
    GH_ENGINE_UNIFORM(rotationspeed),    GH_ENGINE_UNIFORM(particlecycle),
    GH_ENGINE_UNIFORM(particlecount),    GH_ENGINE_UNIFORM(particletick),
    GH_ENGINE_UNIFORM(particleradius),   GH_ENGINE_UNIFORM(particleoffset),
    GH_ENGINE_UNIFORM(ambientlight),     GH_ENGINE_UNIFORM(lightposition0),
    GH_ENGINE_UNIFORM(lightposition1),   GH_ENGINE_UNIFORM(lightposition2),
    GH_ENGINE_UNIFORM(lightposition3),   GH_ENGINE_UNIFORM(lightmatrix0),
    GH_ENGINE_UNIFORM(lightmatrix1),     GH_ENGINE_UNIFORM(lightmatrix2),
    GH_ENGINE_UNIFORM(lightmatrix3),     GH_ENGINE_UNIFORM(coneangle),
    GH_ENGINE_UNIFORM(coneanglecos),     GH_ENGINE_UNIFORM(lightdirection),
    GH_ENGINE_UNIFORM(mappingaxis),      GH_ENGINE_UNIFORM(lightworldposition),
    GH_ENGINE_UNIFORM(shadowsoftness),   GH_ENGINE_UNIFORM(shadowrange),
    GH_ENGINE_UNIFORM(shadowmapsize),    GH_ENGINE_UNIFORM(shadowjitter),
    GH_ENGINE_UNIFORM(terrainaltitude),  GH_ENGINE_UNIFORM(layerconstraints),
    GH_ENGINE_UNIFORM(terrainaspect),    GH_ENGINE_UNIFORM(layerscale),
    GH_ENGINE_UNIFORM(layerrotation),    GH_ENGINE_UNIFORM(terrainsectoroffset),
    GH_ENGINE_UNIFORM(terrainsize),      GH_ENGINE_UNIFORM(layercolor),
};
// clang-format on
#undef GH_ENGINE_UNIFORM
// Keeps the table in step with the 58 uniform fields of TShaderReference; a field left out would
// never be bound.
static_assert(std::size(kEngineUniforms) == 58);

// Needs both an open graphics context and the loaded ARB entry point; the object lookups,
// deletions and queries in this file check it first.
bool HaveGL() { return GraphicsOpen() && glCreateProgramObjectARB != nullptr; }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The handle is zeroed even without a context, so a field never keeps a deleted GL name after Free
// or Reset.
void DeleteObject(int& object) {
  if (object && HaveGL()) glDeleteObjectARB(GLhandleARB(object));
  object = 0;
}

}  // namespace

// ---- TUniform and TAttribute ------------------------------------------------------

int TUniform::SetInt(int value) {
  // These setters act on whichever program is bound, so the owning program must be bound first, as
  // TShader's setters and Initialize do; each returns 0.
  glUniform1iARB(index, value);
  return 0;
}
int TUniform::SetFloat(float value) {
  glUniform1fARB(index, value);
  return 0;
}
int TUniform::SetIntArray(const int* values, int count) {
  glUniform1ivARB(index, count, values);
  return 0;
}
int TUniform::SetFloatArray(const float* values, int count) {
  glUniform1fvARB(index, count, values);
  return 0;
}
int TUniform::SetVec2(const float* values, int count) {
  glUniform2fvARB(index, count, values);
  return 0;
}
int TUniform::SetVec3(const float* values, int count) {
  glUniform3fvARB(index, count, values);
  return 0;
}
int TUniform::SetVec4(const float* values, int count) {
  glUniform4fvARB(index, count, values);
  return 0;
}
int TUniform::SetMat3(const float* values, int count) {
  glUniformMatrix3fvARB(index, count, GL_FALSE, values);
  return 0;
}
int TUniform::SetMat4(const float* values, int count) {
  glUniformMatrix4fvARB(index, count, GL_FALSE, values);
  return 0;
}

int TAttribute::Enable() {
  // The index comes from GetAttribute, which never stores -1, so it is a valid location of the
  // program it was looked up in.
  glEnableVertexAttribArrayARB(GLuint(index));
  return 0;
}
int TAttribute::Disable() {
  glDisableVertexAttribArrayARB(GLuint(index));
  return 0;
}
int TAttribute::SetData(int size, int type, const void* data, int normalized) {
  // Only the low byte of normalized becomes the GLboolean: 1 gives GL_TRUE and 256 gives GL_FALSE.
  // Stride 0 means the values are tightly packed.
  glVertexAttribPointerARB(GLuint(index), size, GLenum(type), GLboolean(normalized & 0xFF), 0, data);
  return 0;
}

// ---- TShader ----------------------------------------------------------------------

TShader::~TShader() {
  // A handle with no reference, or one already moved out, has no count to release.
  if (!reference) return;
  // Moving out empties the handle, and the local Ref keeps the reference alive while Free removes
  // its cache entry.
  Ref<TShaderReference> r = std::move(reference);
  // Instance added one count per handle. With two handles the count goes 2 to 1, then 1 to 0, and
  // only that last release calls Free.
  if (--r->refcount <= 0) r->Free();
}

template <class F>
int TShader::WithUniform(const std::string& uniformName, F&& set) {
  // Unloaded handles and unknown names are ignored. GetUniform with report 1 warns only on the
  // first miss, because the name then sits in missinguniforms.
  if (!reference) return 0;
  TUniform* u = reference->GetUniform(uniformName, 1);
  if (!u) return 0;
  // When this handle's program is already bound, SetShader only swaps the handle and rewrites the
  // engine uniforms. Binding remembered afterwards restores the caller's program, or binds 0 when
  // there was none.
  Ref<TShader> remembered = currentshader;
  SetShader(this);
  set(*u);
  SetShader(remembered.get());
  return 0;
}

int TShader::SetInt(const std::string& n, int v) {
  // The lambda captures the arguments by reference; this is sound because WithUniform calls it
  // before returning. Every setter returns 0.
  return WithUniform(n, [&](TUniform& u) { u.SetInt(v); });
}
int TShader::SetFloat(const std::string& n, float v) {
  return WithUniform(n, [&](TUniform& u) { u.SetFloat(v); });
}
int TShader::SetIntArray(const std::string& n, const int* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetIntArray(v, c); });
}
int TShader::SetFloatArray(const std::string& n, const float* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetFloatArray(v, c); });
}
int TShader::SetVec2(const std::string& n, const float* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetVec2(v, c); });
}
int TShader::SetVec3(const std::string& n, const float* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetVec3(v, c); });
}
int TShader::SetVec4(const std::string& n, const float* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetVec4(v, c); });
}
int TShader::SetMat3(const std::string& n, const float* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetMat3(v, c); });
}
int TShader::SetMat4(const std::string& n, const float* v, int c) {
  return WithUniform(n, [&](TUniform& u) { u.SetMat4(v, c); });
}

// ---- TShaderReference -------------------------------------------------------------

TShaderReference::~TShaderReference() {
  // Only a reference whose Load succeeded has a name and is logged; a failed or unused one is
  // freed without a message.
  if (!name.empty()) AppLog("Deleting shader " + Quoted(name) + ".");
  Free();
}

int TShaderReference::Free() {
  if (!name.empty()) {
    auto& cache = shadercache();
    auto it = cache.find(name);
    // Erasing may drop the last count; a reference being destroyed has none left.
    if (it != cache.end() && it->second.get() == this) {
      Ref<TShaderReference> keep;
      if (RefCount() > 0) keep = this;
      cache.erase(it);
    }
  }
  // The program is deleted first, then the stage objects. Each handle is zeroed, so the
  // destructor's second Free after the last handle's Free deletes nothing.
  DeleteObject(program);
  DeleteObject(fragObject);
  DeleteObject(vertObject);
  return 0;
}

int TShaderReference::Enable() {
  // A first call compiles, which sets compiled to 1 or -1. A -1 is never retried until Reset sets
  // it back to 0.
  if (compiled == 0) Compile();
  if (compiled == 1) {
    glUseProgramObjectARB(GLhandleARB(program));
    SetUniforms();
    return 1;
  }
  // On failure program 0 is bound, so draws that follow a failed enable run without any program
  // rather than with the previous one.
  if (HaveGL()) glUseProgramObjectARB(0);
  return 0;
}

int TShaderReference::SetUniforms() {
  // Each uniform is written only when Initialize found it in the program. rnd gets a new Rnd(0, 1)
  // value at every enable.
  if (uniform_rnd) uniform_rnd->SetFloat(float(Rnd(0, 1)));
  if (uniform_apptime) uniform_apptime->SetFloat(AppTime());
  // Alpha is padded to 1, so (0.2, 0.2, 0.3) is sent as (0.2, 0.2, 0.3, 1). Without a world or an
  // ambient light the uniform keeps its last value.
  if (uniform_ambientlight && currentworld && currentworld->AmbientLight) {
    const TVec3& a = *currentworld->AmbientLight;
    const float v[4] = {a.x, a.y, a.z, 1};
    uniform_ambientlight->SetVec4(v, 1);
  }
  if (uniform_terrainscale) uniform_terrainscale->SetVec3(currentterrainscale, 1);
  if (uniform_terrainsize) uniform_terrainsize->SetFloat(currentterrainsize);
  // The current camera's and render buffer's values come from the renderer above.
  RenderBoundary& render = RenderBoundary::Get();
  ShaderCameraValues camera;
  // Without a current camera no camera uniform is touched, and each keeps what the program last
  // held.
  if (render.CurrentCameraValues(&camera)) {
    if (uniform_camerarange) uniform_camerarange->SetVec2(camera.range, 1);
    if (uniform_camerazoom) uniform_camerazoom->SetFloat(camera.zoom);
    if (uniform_cameraposition) uniform_cameraposition->SetVec3(camera.position, 1);
    if (uniform_cameramat3) uniform_cameramat3->SetMat3(camera.mat3, 1);
    if (uniform_cameramat4) uniform_cameramat4->SetMat4(camera.mat4, 1);
    if (uniform_camerainversemat4) uniform_camerainversemat4->SetMat4(camera.inverseMat4, 1);
    if (uniform_modelviewprojectionmatrix) uniform_modelviewprojectionmatrix->SetMat4(camera.modelViewProjection, 1);
  }
  if (uniform_vegetationviewdistance) uniform_vegetationviewdistance->SetFloat(shadervegetationviewdistance);
  if (uniform_vegetationheight) uniform_vegetationheight->SetFloat(shadervegetationheight);
  int width = 0, height = 0;
  // The buffer size is queried only when the program uses it. A 1920 x 1080 buffer gives (1920,
  // 1080) and an aspect of about 1.778.
  if ((uniform_buffersize || uniform_bufferaspect) && render.CurrentBufferSize(&width, &height)) {
    const float size[2] = {float(width), float(height)};
    if (uniform_buffersize) uniform_buffersize->SetVec2(size, 1);
    if (uniform_bufferaspect) uniform_bufferaspect->SetFloat(float(width) / float(height));
  }
  if (uniform_bumpscale) uniform_bumpscale->SetFloat(shaderbumpscale);
  if (uniform_specular) uniform_specular->SetFloat(shaderspecular);
  if (uniform_gloss) uniform_gloss->SetFloat(shadergloss);
  return 0;
}

int TShaderReference::Initialize() {
  // Looks up every table entry with report 0, so an engine uniform the program lacks becomes Null
  // without a warning.
  for (const EngineUniform& u : kEngineUniforms) this->*u.field = GetUniform(u.name, 0);
  attribute_boneindices = GetAttribute("boneindices", 0);
  attribute_terrainheight = GetAttribute("terrainheight", 0);
  // Instance matrices go up as a uniform array (instancing mode 2); the bindable
  // uniform buffer of mode 1 is never selected.
  for (int i = 0; i < 32; ++i)
    if (TUniform* sampler = GetUniform("texture" + std::to_string(i), 0)) sampler->SetInt(i);
  // The loop above pointed sampler textureN at unit N. The four particle corners (1, 1), (1, -1),
  // (-1, -1) and (-1, 1) are sent once, as four vec2 values.
  if (uniform_particleoffset) {
    const float corners[8] = {1, 1, 1, -1, -1, -1, -1, 1};
    uniform_particleoffset->SetVec2(corners, 4);
  }
  return 0;
}

int TShaderReference::Reset() {
  // The location caches are cleared with the fields, because they belong to the deleted program; a
  // name missing now may exist in the recompiled one.
  for (const EngineUniform& u : kEngineUniforms) this->*u.field = nullptr;
  attribute_boneindices = nullptr;
  attribute_terrainheight = nullptr;
  uniforms.clear();
  attributes.clear();
  missinguniforms.clear();
  missingattributes.clear();
  DeleteObject(program);
  DeleteObject(fragObject);
  DeleteObject(vertObject);
  // Back to 0 so the next Enable compiles again from the kept source strings.
  compiled = 0;
  return 0;
}

TUniform* TShaderReference::GetUniform(const std::string& uniformName, int report) {
  // The known misses are checked first, then the cached hits, then GL. Both outcomes are
  // remembered, so each name costs at most one GL query per program.
  if (missinguniforms.count(uniformName)) return nullptr;
  if (auto it = uniforms.find(uniformName); it != uniforms.end()) return it->second.get();
  // Without a program or a context the name is recorded as missing, and it stays missing until
  // Reset.
  const int index = program && HaveGL() ? glGetUniformLocationARB(GLhandleARB(program), uniformName.c_str()) : -1;
  if (index == -1) {
    if (report) AppLog("Uniform " + Quoted(uniformName) + " does not exist in shader.", kLogWarning);
    missinguniforms[uniformName] = uniformName;
    return nullptr;
  }
  Ref<TUniform> u = New<TUniform>();
  u->index = index;
  uniforms[uniformName] = u;
  return u.get();
}

TAttribute* TShaderReference::GetAttribute(const std::string& attributeName, int report) {
  // Works like GetUniform for vertex attributes, with its own hit and miss maps.
  if (missingattributes.count(attributeName)) return nullptr;
  if (auto it = attributes.find(attributeName); it != attributes.end()) return it->second.get();
  const int index = program && HaveGL() ? glGetAttribLocationARB(GLhandleARB(program), attributeName.c_str()) : -1;
  if (index == -1) {
    if (report) AppLog("Attribute " + Quoted(attributeName) + " does not exist in shader.", kLogWarning);
    missingattributes[attributeName] = attributeName;
    return nullptr;
  }
  Ref<TAttribute> a = New<TAttribute>();
  a->index = index;
  attributes[attributeName] = a;
  return a.get();
}

int TShaderReference::Compile() {
  // Runs at most once per Reset: after a success or a failure, a later call returns 0 at once.
  if (compiled != 0) return 0;
  if (!HaveGL()) {
    // With no context the program is marked failed, so Enable never tries again.
    compiled = -1;
    return 0;
  }
  Ref<TShader> remembered = currentshader;
  // Unbinds what was bound so that the link and Initialize act on this program alone. Every exit
  // binds remembered again.
  SetShader(nullptr);
  // Set to -1 before any GL work, so a failure at any point leaves the program marked failed.
  compiled = -1;
  // Bound again before any error is raised, so a failing compile leaves the caller's
  // program bound.
  auto fail = [&](const std::string& message) {
    glUseProgramObjectARB(0);
    SetShader(remembered.get());
    AppLogScriptError(message);
  };
  program = int(glCreateProgramObjectARB());
  struct Stage {
    const std::string& source;
    int& object;
    GLenum type;
    const char* what;
  } stages[] = {{fragSource, fragObject, GL_FRAGMENT_SHADER_ARB, "fragment"},
                {vertSource, vertObject, GL_VERTEX_SHADER_ARB, "vertex"}};
  for (Stage& s : stages) {
    // An empty source means that stage is absent; no shader object is created for it.
    if (s.source.empty()) continue;
    s.object = int(glCreateShaderObjectARB(s.type));
    const GLcharARB* text = s.source.c_str();
    glShaderSourceARB(GLhandleARB(s.object), 1, &text, nullptr);
    glCompileShaderARB(GLhandleARB(s.object));
    // The log is read before the status so that a successful compile's log can be checked for the
    // software-mode hint.
    const std::string log = ShaderInfoLog(s.object);
    if (ShaderObjectParameter(s.object, GL_OBJECT_COMPILE_STATUS_ARB) == 0) {
      fail(std::string("Failed to compile ") + s.what + " shader object.\n" + log + "\n\nSource:\n" + s.source);
      return 0;
    }
    glAttachObjectARB(GLhandleARB(program), GLhandleARB(s.object));
    // The driver's log is lower-cased before the search; the warning does not stop the build.
    if (ToLower(log).find("software") != std::string::npos)
      AppLog("Shader may be running in software mode.", kLogWarning);
  }
  glLinkProgramARB(GLhandleARB(program));
  if (ShaderObjectParameter(program, GL_OBJECT_LINK_STATUS_ARB) == 0) {
    fail("Failed to link shader program.\n" + ShaderInfoLog(program) + "\n\nVert source:\n" + vertSource +
         "\n\nFrag source:\n" + fragSource);
    return 0;
  }
  compiled = 1;
  // Enable binds the program for Initialize's writes. Its own SetUniforms writes nothing yet,
  // because no field is bound until Initialize runs, so SetUniforms runs again afterwards.
  Enable();
  Initialize();
  SetUniforms();
  glUseProgramObjectARB(0);
  SetShader(remembered.get());
  return 1;
}

std::string ShaderKey(const std::string& vert, const std::string& frag, const std::string& defines, int version) {
  // Joins the fields with '|': ("a.vert", "b.frag", "", 120) gives "a.vert|b.frag||120".
  return vert + "|" + frag + "|" + defines + "|" + std::to_string(version);
}

TShaderReference* TShaderReference::Find(const std::string& vert, const std::string& frag, const std::string& defines,
                                         int version) {
  auto& cache = shadercache();
  // A hit may be a reference with no live handles; LoadShader checks refcount before reusing it.
  auto it = cache.find(ShaderKey(vert, frag, defines, version));
  return it == cache.end() ? nullptr : it->second.get();
}

Ref<TShader> TShaderReference::Instance() {
  Ref<TShader> handle = New<TShader>();
  handle->reference = this;
  // One count per handle, released by ~TShader.
  ++refcount;
  return handle;
}

std::string ShaderHeader(const std::string& defines, int version) {
  // With defines "#define A\n", version 150 and instancing without shader model 4, the header is
  // "#version 150\n#define A\n#define VX_MAX_PASS_SIZE <MaxBatchSize>\n#define VX_INSTANCED\n".
  std::string header = defines + "#define VX_MAX_PASS_SIZE " + std::to_string(MaxBatchSize) + "\n";
  if (InstancingSupported) {
    header += "#define VX_INSTANCED\n";
    if (ShaderModel4Supported) header += "#define VX_SM4 \n";
  }
  // The version line goes in front of everything, because GLSL requires it before any other
  // non-comment line.
  if (version != 0) header = "#version " + std::to_string(version) + "\n" + header;
  return header;
}

int TShaderReference::Load(const std::string& vert, const std::string& frag, const std::string& defines,
                           int version) {
  // Both stages get the same header in front of their text.
  const std::string header = ShaderHeader(defines, version);
  AppLog("Loading shader " + Quoted(vert) + ", " + Quoted(frag) + "...");
  // AbstractPath gives an empty string for a name that does not resolve; an empty input name is
  // allowed and means that stage is absent.
  const std::string v = AbstractPath(vert), f = AbstractPath(frag);
  if (v.empty() && !vert.empty()) {
    AppLog("Failed to read vertex shader.", kLogWarning);
    return 0;
  }
  if (f.empty() && !frag.empty()) {
    AppLog("Failed to read fragment shader.", kLogWarning);
    return 0;
  }
  struct Stage {
    const std::string& path;
    std::string& source;
    const char* what;
  } stages[] = {{v, vertSource, "vertex"}, {f, fragSource, "fragment"}};
  for (Stage& s : stages) {
    if (s.path.empty()) continue;
    // LoadShaderSource reports failure through the global shaderincludefailed. The flag is cleared
    // here so that the next load starts from 0.
    s.source = header + LoadShaderSource(s.path);
    if (shaderincludefailed) {
      const bool tooDeep = shaderincludefailed == kIncludeTooDeep;
      shaderincludefailed = 0;
      if (tooDeep)
        AppLog(std::string("Includes of ") + s.what + " shader file " + Quoted(s.path) + " nest deeper than " +
                   std::to_string(kMaxIncludeDepth) + " levels.",
               kLogWarning);
      else
        AppLog(std::string("Failed to load ") + s.what + " shader file " + Quoted(s.path) + ".", kLogWarning);
      // A failed read stops the whole load; a stage read earlier stays in its source field, and
      // nothing is compiled.
      return 0;
    }
  }
  // The paths are stored before Compile, but the name and cache entry only after it succeeds, so
  // Find never returns a program that failed.
  vertpath = v;
  fragpath = f;
  if (!Compile()) return 0;
  name = ShaderKey(v, f, defines, version);
  shadercache()[name] = this;
  return 1;
}

Ref<TShader> LoadShader(const std::string& vert, const std::string& frag, const std::string& defines, int version) {
  if (vert.empty() && frag.empty()) return nullptr;  // no stage: no program to build
  const std::string v = AbstractPath(vert), f = AbstractPath(frag);
  // A file that is missing or does not compile is the caller's bad input: in a script
  // call a Lua error, outside one (the renderer start-up) the end of the program.
  if (v.empty() && !vert.empty()) AppLogScriptError("Shader file " + Quoted(vert) + " not found.");
  if (f.empty() && !frag.empty()) AppLogScriptError("Shader file " + Quoted(frag) + " not found.");
  // Only a reference that still has handles is reused. Otherwise a new one is built, and Load's
  // cache write replaces the entry under the same key.
  if (TShaderReference* r = TShaderReference::Find(v, f, defines, version); r && r->refcount > 0)
    return r->Instance();
  Ref<TShaderReference> r = New<TShaderReference>();
  if (!r->Load(v, f, defines, version)) return nullptr;
  // Instance raises the new reference's count from 0 to 1.
  return r->Instance();
}

std::string ShaderInfoLog(int object) {
  // No object or no context gives an empty log.
  if (!object || !HaveGL()) return {};
  // The whole log, however long the driver's is.
  GLint length = 0;
  // GL's reported length counts the terminating zero and the written count does not, so the resize
  // drops it: a length of 40 keeps at most 39 characters. The clamp holds the size between 0 and
  // length.
  glGetObjectParameterivARB(GLhandleARB(object), GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 0) return {};
  std::string log(size_t(length), '\0');
  GLsizei written = 0;
  glGetInfoLogARB(GLhandleARB(object), length, &written, log.data());
  log.resize(size_t(std::max(0, std::min<int>(written, length))));
  return log;
}

int ShaderObjectParameter(int object, int parameter) {
  // Returns 0 without a context, which Compile reads as a failed compile or link.
  if (!HaveGL()) return 0;
  GLint value = 0;
  glGetObjectParameterivARB(GLhandleARB(object), GLenum(parameter), &value);
  return value;
}

}  // namespace gh
