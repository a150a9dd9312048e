#include "render/buffer.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "platform/window.h"

namespace gh {

Ref<TBuffer> currentbuffer;
Ref<TBuffer> backbuffer;
std::string lastbuffererror;
int wireframe = 0;

namespace {

// Colour and depth textures arrive with the texture subsystem; until then no buffer
// has one, so every buffer is sized like the window.
bool HasTextures(const TBuffer&) { return false; }

void SetPixelExactProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glOrtho(0, width, height, 0, -1, 1);
}

}  // namespace

TBuffer::TBuffer() {
  if (!currentbuffer) currentbuffer = this;
}

TBuffer::~TBuffer() { TBuffer::Free(); }

int TBuffer::Free() {
  if (framebuffer != 0 && GraphicsOpen()) {
    GLuint name = GLuint(framebuffer);
    glDeleteFramebuffersEXT(1, &name);
  }
  // Without a context the framebuffer went with it.
  framebuffer = 0;
  return 0;
}

int TBuffer::Clear(int flags) {
  GLbitfield mask = 0;
  if (flags & 2) mask |= GL_COLOR_BUFFER_BIT;
  if (flags & 1) mask |= GL_DEPTH_BUFFER_BIT;
  if (!mask || !GraphicsOpen()) return 0;
  const TVec4& colour = *drawcolor;
  glClearColor(colour.x, colour.y, colour.z, colour.w);
  if (flags & 1) glDepthMask(GL_TRUE);
  glClear(mask);
  if (flags & 1) glDepthMask(GL_FALSE);
  return 0;
}

int TBuffer::OffsetX() { return 0; }

int TBuffer::OffsetY() { return 0; }  // a texture-less buffer has no texture to offset against

int TBuffer::Width() { return HasTextures(*this) ? drawwidth : GraphicsWidth(); }

int TBuffer::Height() { return HasTextures(*this) ? drawheight : GraphicsHeight(); }

int TBuffer::SetColorAttachments() {
  static const GLenum attachments[MAX_COLOR_BUFFERS] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT,
                                                        GL_COLOR_ATTACHMENT2_EXT, GL_COLOR_ATTACHMENT3_EXT};
  if (!GraphicsOpen()) return 0;
  // Scripts can write the count; the list has four entries.
  glDrawBuffers(std::clamp(colorattachments, 0, MAX_COLOR_BUFFERS), attachments);
  return 0;
}

int TBuffer::Restore() {
  if (!currentbuffer) AppLog("No buffer.", kLogError);
  TBuffer& current = *currentbuffer;
  if (!GraphicsOpen()) return 0;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(current.framebuffer));
  if (&current == backbuffer.get()) {
    // A buffer without attachments that was current before may have left the window
    // with no draw buffer at all.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    SetPixelExactProjection(current.Width(), current.Height());
  } else {
    current.SetColorAttachments();
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, current.Width());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, current.Width());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return 0;
}

std::string FramebufferStatusMessage(unsigned status) {
  switch (status) {
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: return "FBO error: Configuration unsupported";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: return "FBO error: Missing Attachment.";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "FBO error: Incomplete format.";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: return "FBO error: Incomplete draw buffer.";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: return "FBO error: Incomplete FBO attachment.";
    default: return "FBO error: " + std::to_string(status) + "!";
  }
}

int TBuffer::CheckStatus(int raise) {
  // Without a context nothing is bound, which is no complete framebuffer either.
  GLenum status = GraphicsOpen() ? glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) : 0;
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return 1;
  lastbuffererror = FramebufferStatusMessage(status);
  if (raise) RuntimeError(lastbuffererror);
  return 0;
}

int TBuffer::MakeCurrent() {
  currentbuffer = this;
  Restore();
  if (!GraphicsOpen()) return 0;
  SetPixelExactProjection(Width(), Height());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return 0;
}

void CreateBackBuffer() { backbuffer = New<TBuffer>(); }

}  // namespace gh
