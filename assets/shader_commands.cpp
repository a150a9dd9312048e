/*
 * Binds shader handles and forwards uniform writes from callers and scripts. SetShader keeps
 * currentshader in step with the bound GL program. Null unbinds; a handle on the program already
 * bound only swaps the handle and rewrites the engine uniforms; any other handle is enabled and
 * compiled on first use. The Script setters copy a vector or matrix into a float array and go
 * through the same setters, which accept a Null handle.
 */
#include "assets/shader_commands.h"

#include <GL/glew.h>

#include "assets/shader.h"
#include "foundation/engine_globals.h"
#include "math/tmat.h"
#include "math/tvec.h"

namespace gh {

TShader* GetShader() { return currentshader.get(); }

int SetShader(TShader* shader) {
  if (!shader) {
    // Unbinds only when something is bound, so repeated Null calls make no GL call.
    if (currentshader) {
      glUseProgramObjectARB(0);
      currentshader = nullptr;
    }
    return 0;
  }
  // Same program: no rebind, only fresh engine uniforms. TShader's setters depend on this when
  // they bind their own handle.
  if (currentshader && shader->reference && currentshader->reference == shader->reference) {
    currentshader = shader;
    shader->reference->SetUniforms();
    return 0;
  }
  if (shader->reference && shader->reference->Enable()) {
    currentshader = shader;
  } else {
    // A failed Enable has already bound 0 itself; only a handle without a reference needs it here.
    if (!shader->reference && glUseProgramObjectARB) glUseProgramObjectARB(0);
    currentshader = nullptr;
  }
  return 0;
}

// Each of these returns 0 and does nothing for a Null handle.
int SetShaderInt(TShader* s, const std::string& n, int v) { return s ? s->SetInt(n, v) : 0; }
int SetShaderFloat(TShader* s, const std::string& n, float v) { return s ? s->SetFloat(n, v) : 0; }
int SetShaderIntArray(TShader* s, const std::string& n, const int* v, int c) {
  return s ? s->SetIntArray(n, v, c) : 0;
}
int SetShaderFloatArray(TShader* s, const std::string& n, const float* v, int c) {
  return s ? s->SetFloatArray(n, v, c) : 0;
}
int SetShaderVec2(TShader* s, const std::string& n, const float* v, int c) { return s ? s->SetVec2(n, v, c) : 0; }
int SetShaderVec3(TShader* s, const std::string& n, const float* v, int c) { return s ? s->SetVec3(n, v, c) : 0; }
int SetShaderVec4(TShader* s, const std::string& n, const float* v, int c) { return s ? s->SetVec4(n, v, c) : 0; }
int SetShaderMat3(TShader* s, const std::string& n, const float* v, int c) { return s ? s->SetMat3(n, v, c) : 0; }
int SetShaderMat4(TShader* s, const std::string& n, const float* v, int c) { return s ? s->SetMat4(n, v, c) : 0; }

int ScriptSetShaderVec2(TShader* s, const std::string& n, TVec2* v) {
  if (!v) return 0;
  const float f[2] = {v->x, v->y};
  return SetShaderVec2(s, n, f, 1);
}

int ScriptSetShaderVec3(TShader* s, const std::string& n, TVec3* v) {
  if (!v) return 0;
  const float f[3] = {v->x, v->y, v->z};
  return SetShaderVec3(s, n, f, 1);
}

int ScriptSetShaderVec4(TShader* s, const std::string& n, TVec4* v) {
  if (!v) return 0;
  const float f[4] = {v->x, v->y, v->z, v->w};
  return SetShaderVec4(s, n, f, 1);
}

int ScriptSetShaderMat3(TShader* s, const std::string& n, TMat3* m) {
  if (!m) return 0;
  // Columns i, j and k in turn, matching SetMat3's upload without a transpose.
  const float f[9] = {m->ix, m->iy, m->iz, m->jx, m->jy, m->jz, m->kx, m->ky, m->kz};
  return SetShaderMat3(s, n, f, 1);
}

int ScriptSetShaderMat4(TShader* s, const std::string& n, TMat4* m) {
  if (!m) return 0;
  // Columns i, j, k and t in turn; the t column fills elements 12 to 15.
  const float f[16] = {m->ix, m->iy, m->iz, m->iw, m->jx, m->jy, m->jz, m->jw,
                       m->kx, m->ky, m->kz, m->kw, m->tx, m->ty, m->tz, m->tw};
  return SetShaderMat4(s, n, f, 1);
}

}  // namespace gh
