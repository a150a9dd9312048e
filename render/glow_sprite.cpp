/*
 * Routes additive sprites to the glow target or colour 0 of the current multi-target framebuffer,
 * and puts the GL state back afterwards. The constructor decides on one or two passes. Select
 * switches the draw buffer and, for pass 1, pins depth to 1; the destructor restores what Select
 * saved. SpritesAsDrawn counts up and down in spritesAsDrawn, and while any lives, new
 * GlowSpriteTargets stay inactive.
 */
#include "render/glow_sprite.h"

#include <GL/glew.h>

#include <algorithm>

#include "assets/material.h"
#include "foundation/engine_globals.h"
#include "platform/window.h"
#include "render/buffer.h"

namespace gh {

namespace {

constexpr int kAdditive = 2;
constexpr int kGlowTarget = 3;

int spritesAsDrawn = 0;

void DrawInto(int target) {
  const GLenum buffer = GLenum(GL_COLOR_ATTACHMENT0_EXT + target);
  glDrawBuffers(1, &buffer);
}

}  // namespace

GlowSpriteTargets::GlowSpriteTargets(const TMaterial* material) {
  const bool additive = material && material->reference && material->reference->blendmode == kAdditive;
  TBuffer* b = currentbuffer.get();
  // Any failed condition leaves buffer_ Null: there is one pass, and Select and the destructor do
  // nothing.
  if (!additive || spritesAsDrawn > 0 || !b || b == backbuffer.get() || b->framebuffer == 0 || !GraphicsOpen())
    return;
  // For example, four attachments with colorbuffer[3] set give two passes, while two or three
  // attachments give one pass into colour 0.
  const int targets = std::clamp(b->colorattachments, 0, TBuffer::MAX_COLOR_BUFFERS);
  if (targets < 2) return;
  buffer_ = b;
  glow_ = targets > kGlowTarget && b->colorbuffer[kGlowTarget];
  passes_ = glow_ ? 2 : 1;
}

GlowSpriteTargets::~GlowSpriteTargets() {
  if (!buffer_) return;
  if (depthChanged_) {
    glDepthRange(depthRange_[0], depthRange_[1]);
    glDepthFunc(GLenum(depthFunc_));
    if (!depthTest_) glDisable(GL_DEPTH_TEST);
  }
  // A draw that made another buffer current left that buffer's own targets.
  if (currentbuffer.get() == buffer_) buffer_->SetColorAttachments();
}

void GlowSpriteTargets::Select(int pass) {
  if (!buffer_) return;
  if (pass == 0) {
    DrawInto(glow_ ? kGlowTarget : 0);
    return;
  }
  // Depth 1 passes only where the depth is still the cleared 1: where nothing was drawn.
  DrawInto(0);
  // The state is saved once, before the first change, so the destructor restores what was there
  // before any pass.
  if (!depthChanged_) {
    depthChanged_ = true;
    depthTest_ = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc_);
    glGetDoublev(GL_DEPTH_RANGE, depthRange_);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(1, 1);
}

SpritesAsDrawn::SpritesAsDrawn() { ++spritesAsDrawn; }
SpritesAsDrawn::~SpritesAsDrawn() { --spritesAsDrawn; }

}  // namespace gh
