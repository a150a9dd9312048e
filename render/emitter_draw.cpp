// TEmitter drawing: the vertex data rebuilt once per world update (Tween) and uploaded,
// the particle shader and its uniforms, the sorted index list, and the draw of the
// surface from the camera pass's walk.
#include <GL/glew.h>

#include <cstring>

#include "assets/material.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "foundation/log.h"
#include "platform/window.h"
#include "render/directional_light.h"
#include "render/emitter.h"
#include "render/glow_sprite.h"
#include "scene/cull_camera.h"
#include "scene/world.h"

namespace gh {

namespace {

Ref<TShader>& ParticleShaderSlot() {
  static Ref<TShader> shader;
  return shader;
}

// Float bits in an order that sorts like the numbers, then inverted so that an
// ascending sort puts the largest (farthest) first. -0 and 0 are one key.
uint32_t DescendingKey(float value) {
  value += 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return ~ascending;
}

// Sends the bank into the array's buffer object, reusing the buffer while its size
// stays the same.
void Upload(TVertexArray& array) {
  if (!glGenBuffers) return;  // no GL yet: the array draws from its bank
  const int64_t size = array.data->Size();
  if (array.buffer != 0 && array.buffersize == size) {
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(array.buffer));
    if (size > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), array.data->Buf());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  } else {
    array.Lock();
  }
}

}  // namespace

TShader* DefaultParticleShader() {
  Ref<TShader>& slot = ParticleShaderSlot();
  if (!slot) {
    try {
      slot = LoadShader("abstract::particles.vert", "abstract::particles.frag", "", 120);
    } catch (const EngineError&) {
      slot = nullptr;  // the loader said which file
    }
    if (!slot) AppLogScriptError("Particle shader does not exist.");
  }
  return slot.get();
}

void SortParticlesFarthestFirst(const float* keys, int count, std::vector<uint32_t>& order,
                                std::vector<uint32_t>& scratch) {
  const size_t n = count > 0 ? size_t(count) : 0;
  order.resize(n);
  scratch.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
  if (n < 2) return;
  // Least significant digit first, eight bits a pass: each pass is stable, so the
  // whole sort is.
  uint32_t histogram[4][256] = {};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t k = DescendingKey(keys[i]);
    for (int b = 0; b < 4; ++b) ++histogram[b][(k >> (8 * b)) & 255u];
  }
  uint32_t* source = order.data();
  uint32_t* target = scratch.data();
  for (int b = 0; b < 4; ++b) {
    uint32_t* h = histogram[b];
    if (h[(DescendingKey(keys[0]) >> (8 * b)) & 255u] == n) continue;  // one digit: nothing moves
    uint32_t start = 0;
    for (int d = 0; d < 256; ++d) {
      const uint32_t c = h[d];
      h[d] = start;
      start += c;
    }
    for (size_t j = 0; j < n; ++j) {
      const uint32_t index = source[j];
      target[h[(DescendingKey(keys[index]) >> (8 * b)) & 255u]++] = index;
    }
    std::swap(source, target);
  }
  if (source != order.data()) std::memcpy(order.data(), source, n * sizeof(uint32_t));
}

int TEmitter::Tween(CullCamera*) {
  const int n = Count();
  float* vertices = reinterpret_cast<float*>(surface->vertexarray->data->Buf());
  float* texcoords = reinterpret_cast<float*>(surface->texcoordarray[0]->data->Buf());
  for (int i = 0; i < n; ++i) {
    const float* p = &particleNextPosition[size_t(i) * 3];
    const float* v = &particleVelocity[size_t(i) * 3];
    float* drawn = &particleinterpolatedposition[size_t(i) * 3];
    drawn[0] = p[0], drawn[1] = p[1], drawn[2] = p[2];
    float* corner = vertices + size_t(i) * 16;
    float* t = texcoords + size_t(i) * 12;
    for (int k = 0; k < 4; ++k) {
      corner[k * 4 + 0] = p[0], corner[k * 4 + 1] = p[1], corner[k * 4 + 2] = p[2];
      t[k * 3 + 0] = v[0], t[k * 3 + 1] = v[1], t[k * 3 + 2] = v[2];
    }
  }
  ++tweens_;
  uploadNeeded_ = true;
  return 0;
}

void TEmitter::UploadVertexData() {
  uploadNeeded_ = false;
  Upload(*surface->vertexarray);
  Upload(*surface->texcoordarray[0]);
  Upload(*surface->colorarray);
}

TElementArray& TEmitter::SortedIndices() {
  if (!sortedIndices_) sortedIndices_ = CreateElementArray(7 /* GL_QUADS */, kGLUnsignedShort);
  return *sortedIndices_;
}

int TEmitter::SortSurface(TEntity* camera) {
  if (!camera) ScriptInputError("SortSurface: the camera is Null");
  return SortSurface(camera->Matrix());
}

int TEmitter::SortSurface(const Mat4f& cameraMatrix) {
  const int n = Count();
  const Mat4f toCamera = cameraMatrix.Inverse();
  sortKeys_.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const float* p = &particleinterpolatedposition[size_t(i) * 3];
    sortKeys_[size_t(i)] = toCamera.TimesPoint(Vec3f{p[0], p[1], p[2]}).z;
  }
  SortParticlesFarthestFirst(sortKeys_.data(), n, sortOrder_, sortScratch_);
  // The list is rebuilt, not appended to, so that sorting again never lengthens it.
  TElementArray& indices = SortedIndices();
  indices.data->Resize(int64_t(n) * 8);
  auto* out = reinterpret_cast<uint16_t*>(indices.data->Buf());
  for (int j = 0; j < n; ++j) {
    const uint32_t first = sortOrder_[size_t(j)] * 4;
    for (uint32_t k = 0; k < 4; ++k) out[j * 4 + int(k)] = uint16_t(first + k);
  }
  surface->indicearray = sortedIndices_;
  return 0;
}

int TEmitter::Draw(CullCamera* camera, int drawkids) {
  if (!camera) ScriptInputError("Draw: the camera is Null");
  Ref<TEmitter> keep(this);  // the base draw's callbacks may free the emitter
  TEntity::Draw(camera, drawkids);
  auto* mat = DownCast<TMaterial>(material.get());
  TMaterialReference* matref = mat ? mat->reference.get() : nullptr;
  // A sorted material draws in the camera's sorted pass only.
  if (camera->ZSortPass() == 0 && matref && matref->zsort == 1) return 0;
  if (needsReset != 0 || !world || !GraphicsOpen()) return 0;
  const int n = Count();
  if (n == 0) return 0;

  TShader* shader = mat ? mat->GetShader(0) : nullptr;
  // A material's own shader decides itself what goes to which target.
  const bool defaultShader = !shader;
  if (!shader) shader = DefaultParticleShader();
  SetShader(shader);
  TShaderReference* program = shader->reference.get();
  // Quietly skipped by shaders that do not turn their particles.
  if (TUniform* u = program ? program->GetUniform("rotationoffset", 0) : nullptr) u->SetFloat(rotationoffset);
  if (tweenTicks != world->updateticks || uploadNeeded_) {
    tweenTicks = world->updateticks;
    Tween(camera);
  }
  if (uploadNeeded_) UploadVertexData();

  SetShader(shader);
  if (TShaderReference* r = program) {
    const bool timed = lifetime > 0;
    if (r->uniform_particlecount) r->uniform_particlecount->SetFloat(float(n));
    if (r->uniform_rotationspeed) r->uniform_rotationspeed->SetFloat(rotationspeed);
    if (r->uniform_particlecycle)
      r->uniform_particlecycle->SetFloat(timed ? (particleLife[0] + world->accumulatedPhysicsSteps) / float(lifetime)
                                               : 0.0f);
    if (r->uniform_particletick) r->uniform_particletick->SetFloat(timed ? float(lifetime) / float(n) : 0.0f);
    if (r->uniform_particleradius) {
      const float radii[2] = {radius1, radius2};
      r->uniform_particleradius->SetVec2(radii, 1);
    }
  }
  if (mat) {
    mat->Enable();
    if (matref && matref->color) {
      const TVec4& c = *matref->color;
      glColor4f(c.x, c.y, c.z, c.w);
    }
  }

  TEntity* eye = camera->CameraEntity();
  const int cls = eye->GetClass();
  int cascade = -1;
  if (cls == kClassDirectionalLight) {
    auto* light = DownCast<TDirectionalLight>(eye);
    cascade = light ? light->currentCascadeLevel : 0;
  }
  if (cls != kClassCamera && (cls != kClassDirectionalLight || cascade == 2)) SortSurface(eye->Matrix());
  {
    GlowSpriteTargets targets(defaultShader ? mat : nullptr);
    for (int pass = 0; pass < targets.Passes(); ++pass) {
      targets.Select(pass);
      surface->Draw();
    }
  }
  // Plain cameras (and a directional light's first cascade) draw in vertex order next time.
  if (cls == kClassCamera || (cls == kClassDirectionalLight && cascade == 0)) surface->indicearray = nullptr;

  glColor4f(1, 1, 1, 1);
  if (mat) mat->Disable();
  SetShader(nullptr);
  return 0;
}

}  // namespace gh
