// TBatch drawing: instanced passes, the per-instance path with bone textures, and the
// per-instance occlusion queries. Steady drawing allocates nothing: the shaders, the
// white texture and the bone textures are made once and kept for the run.
#include <GL/glew.h>

#include <algorithm>
#include <array>

#include "assets/batch.h"
#include "assets/material.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/engine_error.h"
#include "platform/window.h"
#include "scene/animation.h"
#include "scene/world.h"

namespace gh {

Ref<TSurface> QueryBoxSurface;

namespace {

constexpr int kBoneTextureUnit = 10;
constexpr int kBoneTextureWidth = 64;
constexpr int kMinBoneRows = 64;
// Heights 1 to 2048 by their base-2 logarithm; surfaces with more bones are not drawn.
constexpr int kBoneTextureSlots = 12;
constexpr int kMaxBoneRows = 1 << (kBoneTextureSlots - 1);
static_assert(kMaxBoneRows == kMaxBoneSlots, "every bone slot a model file can give has its texture row");

Ref<TShader>& DefaultShader(int shadow) {
  static Ref<TShader> shaders[2];
  return shaders[shadow ? 1 : 0];
}

// The default mesh or shadow shader, loaded at first use and kept; a load that gives
// nothing is tried again at the next draw.
TShader* LoadDefaultShader(int shadow) {
  Ref<TShader>& s = DefaultShader(shadow);
  if (!s) {
    // The engine's own shaders are part of the installation: without them nothing can
    // be drawn, whatever the shader code reported.
    try {
      s = shadow ? LoadShader("abstract::mesh_shadow.vert", "", "", 120)
                 : LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120);
    } catch (const EngineError&) {
      s = nullptr;
    }
    if (!s) RuntimeError("Failed to load shader.");
  }
  return s.get();
}

// A 1 x 1 white texture on unit 0 stands for a missing diffuse texture, so shaders that
// multiply by texture0 draw the plain colour.
void BindWhiteTexture() {
  static GLuint white = 0;
  if (white == 0) {
    const unsigned char texel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, white);
}

// The float texture for P bone rows (P a power of two, at least 64), made on first use;
// Null when GL cannot make one that high.
TTexture* BoneTexture(int rows) {
  static std::array<Ref<TTexture>, kBoneTextureSlots> cache;
  int slot = 0;
  while ((1 << slot) < rows) ++slot;
  Ref<TTexture>& t = cache[size_t(slot)];
  if (!t) {
    // Made on the bone unit: making a texture binds it on the active unit, and unit 0
    // holds the diffuse texture of the draw.
    glActiveTexture(GLenum(GL_TEXTURE0 + kBoneTextureUnit));
    t = CreateTexture(kBoneTextureWidth, rows, 8);
    if (t) t->SetFilter(3);
    glActiveTexture(GL_TEXTURE0);
  }
  return t.get();
}

// The smallest power of two not below the bone count, at least 64.
int BoneRows(int bonecount) {
  int rows = kMinBoneRows;
  while (rows < bonecount) rows *= 2;
  return rows;
}

bool ConditionalRenderAvailable() {
  return GLEW_NV_conditional_render && glBeginConditionalRenderNV && glEndConditionalRenderNV;
}

TUniform* Uniform(TShader* shader, Ref<TUniform> TShaderReference::*field) {
  return shader && shader->reference ? (shader->reference.get()->*field).get() : nullptr;
}

}  // namespace

TBatch::~TBatch() {
  if (!query.empty() && glDeleteQueriesARB) {
    std::vector<GLuint> names(query.begin(), query.end());
    glDeleteQueriesARB(GLsizei(names.size()), names.data());
  }
}

int TBatch::UseInstancing(TSurface* surface) {
  if (!surface) ScriptInputError("UseInstancing: the surface is Null");
  if (surface->boneindicearray) return 0;
  if (InstancingSupported == 0) return 0;
  TMaterial* m = surface->material.get();
  if (m && m->reference && m->reference->DrawCallback) return 0;
  return 1;
}

int TBatch::Draw(TSurface* surface, int shadow) {
  if (!surface) ScriptInputError("Draw: the surface is Null");
  if (instance_count <= 0 || !GraphicsOpen()) return 0;
  // The script may have shrunk the arrays; never draw what they do not hold.
  const int count = std::min(instance_count, int(instanceMatrix.size() / 16));
  if (count <= 0 || !surface->Sound()) return 0;
  const int instancing = UseInstancing(surface);
  TMaterial* material = surface->material.get();
  TMaterialReference* record = material ? material->reference.get() : nullptr;

  int textured = 0;
  if (shadow) {
    if (record && record->castshadows == 0) return 0;
    if (record) {
      TShader* s = record->shadowshader.get();
      if (s && s->reference && !s->reference->fragpath.empty()) {
        if (TTexture* t = record->texture[0].get()) {
          t->Bind(0);
          textured = 1;
        }
        const Vec4f c = record->color ? record->color->Value() : Vec4f{1, 1, 1, 1};
        glColor4f(c.x, c.y, c.z, c.w);
      }
      if (record->cullface == 0) glDisable(GL_CULL_FACE);
      if (record->depthmask == 0) glDepthMask(GL_FALSE);
    }
  } else {
    if (record && record->invisible != 0) return 0;
    BindWhiteTexture();
    if (material) material->Enable();
  }

  TWorld* world = currentworld.get();
  if (world) {
    world->MeshesDrawn += count;
    world->BatchesDrawn += 1;
  }
  const int started = Millisecs();

  TShader* shader = record ? (shadow ? record->shadowshader : record->shader).get() : nullptr;
  if (!shader) shader = LoadDefaultShader(shadow);
  SetShader(shader);
  TUniform* matrices = Uniform(shader, &TShaderReference::uniform_instancematrix);
  TUniform* offset = Uniform(shader, &TShaderReference::uniform_instanceoffset);
  TUniform* bonecount = Uniform(shader, &TShaderReference::uniform_bonecount);

  if (shadow) {
    surface->ShadowBegin(textured);
  } else {
    surface->DrawBegin();
  }
  if (instancing) {
    const void* indices = nullptr;
    const int indexCount = surface->DrawIndexCount(&indices);
    if (surface->indicearray) (shadowpass != 0 ? shadowtrisrendered : trisrendered) += indexCount * count;
    const int size = std::max(1, MaxBatchSize);
    const int passes = (count + size - 1) / size;
    if (world) world->BatchPassesDrawn += passes;
    for (int p = 0; p < passes; ++p) {
      const int first = p * size;
      const int n = p == passes - 1 ? count - first : size;
      if (matrices) matrices->SetMat4(instanceMatrix.data() + size_t(first) * 16, n);
      if (offset) offset->SetInt(first);
      if (surface->indicearray) {
        glDrawElementsInstancedARB(GLenum(surface->indicearray->mode), indexCount,
                                   GLenum(surface->indicearray->type_), indices, n);
      } else {
        glDrawArraysInstancedARB(GLenum(surface->Mode), 0, surface->CountVertices(), n);
      }
    }
  } else {
    const bool conditional = useconditionalrender == 1 && ConditionalRenderAvailable();
    bool skinnable = true;  // false once the surface's bones cannot be uploaded
    bool boneTextureBound = false;
    for (int k = 0; k < count; ++k) {
      if (matrices) matrices->SetMat4(instanceMatrix.data() + size_t(k) * 16, 1);
      const float* bones = size_t(k) < instanceAnimMatrixArray.size() ? instanceAnimMatrixArray[size_t(k)] : nullptr;
      if (bones && skinnable) {
        if (!boneTextureBound) {
          const int rows = BoneRows(surface->bonecount);
          TTexture* texture = rows <= kMaxBoneRows ? BoneTexture(rows) : nullptr;
          if (!texture) {
            static bool warned = false;
            if (!warned)
              AppLog("Surface with " + std::to_string(surface->bonecount) + " bones cannot be skinned.", kLogWarning);
            warned = true;
            skinnable = false;
          } else {
            if (bonecount) bonecount->SetFloat(float(rows));
            texture->Bind(kBoneTextureUnit);
            boneTextureBound = true;
          }
        }
        if (skinnable) {
          int n = surface->bonecount;
          const int given = size_t(k) < instanceBoneCount.size() ? instanceBoneCount[size_t(k)] : -1;
          if (given >= 0) n = std::min(n, given);
          if (n > 0) {
            glActiveTexture(GLenum(GL_TEXTURE0 + kBoneTextureUnit));
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, n, GL_RGBA, GL_FLOAT, bones);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glActiveTexture(GL_TEXTURE0);
          }
        }
      }
      // Bones that cannot be uploaded would leave the surface in a pose it never has.
      if (bones && !skinnable) continue;
      if (conditional && size_t(k) < query.size())
        glBeginConditionalRenderNV(GLuint(query[size_t(k)]), GL_QUERY_NO_WAIT_NV);
      if (record && record->DrawCallback) record->DrawCallback(material, nullptr);
      surface->DrawMid();
      if (conditional && size_t(k) < query.size()) glEndConditionalRenderNV();
    }
    if (boneTextureBound && bonecount) bonecount->SetFloat(0);
  }

  if (shadow) {
    surface->ShadowEnd();
    if (record && record->cullface == 0) glEnable(GL_CULL_FACE);
  } else {
    surface->DrawEnd();
    if (material) material->Disable();
  }
  if (world) {
    world->stats_batchdrawtime += float(Millisecs() - started);
    world->stats_batchesdrawn += 1;
  }
  glDepthMask(GL_TRUE);
  glColor4f(1, 1, 1, 1);
  return 0;
}

int TBatch::PerformQueries(TSurface* surface) {
  if (!surface) ScriptInputError("PerformQueries: the surface is Null");
  TSurface* box = QueryBoxSurface.get();
  if (!box || !GraphicsOpen() || !glGenQueriesARB) return 0;
  const int count = std::min(instance_count, int(instanceMatrix.size() / 16));
  if (count <= 0) return 0;
  if (count > int(query.size())) {
    if (!query.empty()) {
      std::vector<GLuint> names(query.begin(), query.end());
      glDeleteQueriesARB(GLsizei(names.size()), names.data());
      query.clear();
    }
    std::vector<GLuint> names(size_t(count), 0);
    glGenQueriesARB(GLsizei(count), names.data());
    query.assign(names.begin(), names.end());
  }
  const AABBf bounds = surface->aabb->Value();
  glMatrixMode(GL_MODELVIEW);
  box->DrawBegin();
  for (int k = 0; k < count; ++k) {
    float m[16];
    std::copy_n(instanceMatrix.data() + size_t(k) * 16, 16, m);
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    glPushMatrix();
    glMultMatrixf(m);
    glTranslatef(bounds.cx, bounds.cy, bounds.cz);
    glScalef(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, bounds.z1 - bounds.z0);
    glBeginQueryARB(GL_SAMPLES_PASSED_ARB, GLuint(query[size_t(k)]));
    box->DrawMid();
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    glPopMatrix();
  }
  box->DrawEnd();
  useconditionalrender = 1;
  return 0;
}

}  // namespace gh
