#pragma once
// Shader programs: one linked GLSL program made from a vertex file and a fragment file,
// the engine's header of defines and a caller's block of defines.
//
// TShaderReference owns the GL program. It is cached in `shadercache` under the key
// "<vertex path>|<fragment path>|<defines>|<version>" (resolved, lower-case paths), so
// every caller asking for the same combination shares one program, and it is freed
// when its last TShader handle goes ("Deleting shader "<key>"." when the collector
// destroys it). The reference looks its uniform and attribute locations up once per
// name (misses too, warned at most once) and binds the 58 engine uniforms of its
// fields to the program by name when it is linked.
//
// Everything that draws keeps a TShader handle and binds it with SetShader
// (assets/shader_commands.h), which tracks the bound handle in `currentshader`.
//
// Failures: a file name that does not resolve, and a stage that does not compile or a
// program that does not link, are errors: logged at the Error level, which raises the
// engine's runtime error (the bound program is bound again first). A file or include
// that cannot be read is a warning and gives no program (Null). Without a GL context
// nothing compiles and LoadShader gives Null.
#include <cstddef>
#include <map>
#include <string>

#include "platform/object.h"

namespace gh {

class TShaderReference;

// One uniform location of a program; every setter is one GL call on the bound program.
// A count is a number of elements (vectors or matrices); matrices are column-major as
// TMat3 and TMat4 hold them, not transposed.
class TUniform : public Object {
  GH_OBJECT(TUniform, Object)

public:
  int index = 0;  // the GL location

  int SetInt(int value);
  int SetFloat(float value);
  int SetIntArray(const int* values, int count);
  int SetFloatArray(const float* values, int count);
  int SetVec2(const float* values, int count);
  int SetVec3(const float* values, int count);
  int SetVec4(const float* values, int count);
  int SetMat3(const float* values, int count);
  int SetMat4(const float* values, int count);
};

// One vertex-attribute location of a program (bone indices, terrain heights).
class TAttribute : public Object {
  GH_OBJECT(TAttribute, Object)

public:
  int index = 0;  // the GL location

  int Enable();
  int Disable();
  // glVertexAttribPointer(index, size, type, the low 8 bits of normalized, stride 0, data).
  int SetData(int size, int type, const void* data, int normalized);
};

// A handle on a shared program. Destroying it releases its count; the last handle frees
// the program. The setters set a uniform of this handle's program by name, binding it
// for the call and binding back what was bound: the caller's binding is unchanged. A
// name the program lacks is warned once ("Uniform "<name>" does not exist in shader.")
// and then ignored.
class TShader : public Object {
  GH_OBJECT(TShader, Object)

public:
  ~TShader() override;

  Ref<TShaderReference> reference;

  int SetInt(const std::string& name, int value);
  int SetFloat(const std::string& name, float value);
  int SetIntArray(const std::string& name, const int* values, int count);
  int SetFloatArray(const std::string& name, const float* values, int count);
  int SetVec2(const std::string& name, const float* values, int count);
  int SetVec3(const std::string& name, const float* values, int count);
  int SetVec4(const std::string& name, const float* values, int count);
  int SetMat3(const std::string& name, const float* values, int count);
  int SetMat4(const std::string& name, const float* values, int count);

private:
  template <class F>
  int WithUniform(const std::string& name, F&& set);
};

class TShaderReference : public Object {
  GH_OBJECT(TShaderReference, Object)

public:
  ~TShaderReference() override;

  std::string name;  // the cache key; empty until Load succeeds
  int refcount = 0;  // live TShader handles
  std::map<std::string, Ref<TUniform>> uniforms;
  std::map<std::string, Ref<TAttribute>> attributes;
  std::map<std::string, std::string> missinguniforms;
  std::map<std::string, std::string> missingattributes;
  int program = 0, vertObject = 0, fragObject = 0;  // GL objects, 0 = none
  std::string fragSource, vertSource;               // assembled sources; empty = no such stage
  std::string vertpath, fragpath;                   // resolved file paths
  int compiled = 0;                                 // 0 not yet, -1 started or failed, 1 linked

  Ref<TAttribute> attribute_boneindices;
  Ref<TAttribute> attribute_terrainheight;
  // Declared for the samplers texture0 to texture31 (none for 24); not used in
  // drawing, as sampler N is set to unit N by name when the program is linked.
  int uniform_texture[32] = {};

  // The engine uniforms, bound by Initialize (Null when the program lacks one).
  Ref<TUniform> uniform_apptime, uniform_ignorenormals, uniform_rnd, uniform_instanceoffset, uniform_terrainscale,
      uniform_vegetationviewdistance, uniform_vegetationheight, uniform_bonecount, uniform_instancepasssize,
      uniform_bumpscale, uniform_specular, uniform_gloss, uniform_animmatrix, uniform_meshmatrix,
      uniform_instancematrix, uniform_instancediffuse, uniform_buffersize, uniform_bufferaspect, uniform_camerazoom,
      uniform_camerarange, uniform_cameraposition, uniform_cameramat3, uniform_cameramat4, uniform_camerainversemat3,
      uniform_camerainversemat4, uniform_modelviewprojectionmatrix, uniform_rotationspeed, uniform_particlecycle,
      uniform_particlecount, uniform_particletick, uniform_particleradius, uniform_particleoffset,
      uniform_ambientlight, uniform_lightposition0, uniform_lightposition1, uniform_lightposition2,
      uniform_lightposition3, uniform_lightmatrix0, uniform_lightmatrix1, uniform_lightmatrix2, uniform_lightmatrix3,
      uniform_coneangle, uniform_coneanglecos, uniform_lightdirection, uniform_mappingaxis,
      uniform_lightworldposition, uniform_shadowsoftness, uniform_shadowrange, uniform_shadowmapsize,
      uniform_shadowjitter, uniform_terrainaltitude, uniform_layerconstraints, uniform_terrainaspect,
      uniform_layerscale, uniform_layerrotation, uniform_terrainsectoroffset, uniform_terrainsize, uniform_layercolor;

  // Removes the cache entry (when it is this reference) and deletes the GL objects.
  int Free();
  // Compiles on first use; binds the program and writes the per-enable uniforms.
  // 1 when bound; 0 (nothing bound) when the program failed, which is not retried.
  int Enable();
  // Writes the engine uniforms that follow the engine's state, in a fixed order.
  int SetUniforms();
  // Binds the engine uniform fields and the attributes, sets sampler textureN to unit
  // N and uploads the particle corners. Runs once after the link, program bound.
  int Initialize();
  // Forgets the GL objects and locations; the next Enable compiles again.
  int Reset();
  TUniform* GetUniform(const std::string& uniformName, int report);
  TAttribute* GetAttribute(const std::string& attributeName, int report);
  int Compile();
  static TShaderReference* Find(const std::string& vert, const std::string& frag, const std::string& defines,
                                int version);
  Ref<TShader> Instance();
  // Assembles the sources from resolved paths and compiles; 1 and cached on success.
  int Load(const std::string& vert, const std::string& frag, const std::string& defines, int version);
};

// The entry point of every caller: a handle on the program of the two files (either
// may be "" for no such stage), the caller's defines (complete lines, each ending in a
// line feed) and a GLSL version (0: no version line). Null when both names are empty.
Ref<TShader> LoadShader(const std::string& vert, const std::string& frag, const std::string& defines = "",
                        int version = 0);

// The cache key of a combination of resolved paths.
std::string ShaderKey(const std::string& vert, const std::string& frag, const std::string& defines, int version);
std::map<std::string, Ref<TShaderReference>>& shadercache();

// The engine's header in front of every stage: "#version <version>" (unless 0), the
// caller's defines, "#define VX_MAX_PASS_SIZE <MaxBatchSize>", and with instancing
// "#define VX_INSTANCED" and, with shader model 4 too, "#define VX_SM4 ".
std::string ShaderHeader(const std::string& defines, int version);

// A file's text with its include lines expanded. A line whose first word is "include"
// (any case) is replaced by the text of the file its second word names (quotes
// removed, lower-cased; a name without ":" is taken from the including file's folder),
// followed by one empty line. Includes nest at most kMaxIncludeDepth deep (a chain of
// 16 includes below the file is read whole). Every line ends in "\n". When the text is
// incomplete, `shaderincludefailed` says why (unless already set): kIncludeTooDeep for
// an include one level past the limit, kIncludeMissing for a file that cannot be opened
// or read and for one that includes a file already being expanded.
// A text that would grow beyond kMaxShaderSource bytes (a file's stated size counts
// before it is read; a last line without a line end counts none) raises "Shader source "<top-level file>" is larger than 262144
// bytes." at the Error level, a Lua error in a script call.
std::string LoadShaderSource(const std::string& path);
inline constexpr size_t kMaxShaderSource = size_t{256} * 1024;
inline constexpr int kMaxIncludeDepth = 16;
enum ShaderIncludeFailure { kIncludeMissing = 1, kIncludeTooDeep = 2 };
extern int shaderincludefailed;

// A GL shader or program object's info log, and one integer parameter (0 when GL
// writes none).
std::string ShaderInfoLog(int object);
int ShaderObjectParameter(int object, int parameter);

// The GL index of the bound program's bone-index attribute, or -1 when no program is
// bound or it declares none (the vertex arrays enable bone indices only then).
int CurrentBoneIndexAttribute();

}  // namespace gh
