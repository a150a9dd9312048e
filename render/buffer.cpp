#include "render/buffer.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "render/framebuffer_attach.h"

namespace gh {

Ref<TBuffer> currentbuffer;
Ref<TBuffer> backbuffer;
std::string lastbuffererror;
int wireframe = 0;

namespace {

// Two kinds of texture binding by texture unit, for CheckTextures. Nothing records
// bindings in it, so it stays empty.
constexpr int kBindingKinds = 2, kTextureUnits = 32;
std::array<std::array<TTexture*, kTextureUnits>, kBindingKinds>* boundtextures = nullptr;

void SetPixelExactProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glOrtho(0, width, height, 0, -1, 1);
}

void RestoreCurrentBuffer() {
  if (currentbuffer) currentbuffer->Restore();
}

// Mesa reports a framebuffer whose draw buffer names an empty attachment as complete;
// the rule the buffers are written against calls it incomplete, and callers rely on
// that (a depth texture alone, a colour slot emptied while still drawn to).
bool DrawBufferNamesEmptyAttachment() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  if (bound == 0) return false;
  GLint count = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &count);
  for (int i = 0; i < count; ++i) {
    GLint drawBuffer = GL_NONE;
    glGetIntegerv(GLenum(GL_DRAW_BUFFER0 + i), &drawBuffer);
    if (drawBuffer < GL_COLOR_ATTACHMENT0_EXT || drawBuffer > GL_COLOR_ATTACHMENT15_EXT) continue;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GLenum(drawBuffer),
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
    if (type == GL_NONE) return true;
  }
  return false;
}

}  // namespace

void CurrentBufferSize(int& width, int& height) {
  if (TBuffer* b = currentbuffer.get()) {
    width = b->Width();
    height = b->Height();
  } else {
    width = GraphicsWidth();
    height = GraphicsHeight();
  }
}

TBuffer::TBuffer() {
  if (!currentbuffer) currentbuffer = this;
}

TBuffer::~TBuffer() { TBuffer::Free(); }

bool TBuffer::HasTextures() const {
  if (depthbuffer) return true;
  return std::any_of(colorbuffer.begin(), colorbuffer.end(), [](const Ref<TTexture>& t) { return bool(t); });
}

Ref<TBuffer> TBuffer::Create(int width, int height, int flags) {
  if (flags & 256) flags |= 1;
  Ref<TBuffer> buffer = New<TBuffer>();
  buffer->drawwidth = width;
  buffer->drawheight = height;
  if (!GraphicsOpen()) return nullptr;
  GLuint name = 0;
  glGenFramebuffersEXT(1, &name);
  buffer->framebuffer = int(name);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);

  // Every way out leaves the current buffer bound; a refused buffer takes its
  // framebuffer and textures with it.
  auto refuse = [] {
    RestoreCurrentBuffer();
    return Ref<TBuffer>();
  };
  for (int i = 0; i < MAX_COLOR_BUFFERS; ++i) {
    // The limit is asked before the flag, as the engine always has.
    if (i > GLMaxColorAttachments() - 1) return refuse();
    if (!(flags & (2 << i))) break;
    Ref<TTexture> colour = CreateTexture(width, height, 4);
    if (!colour) return refuse();
    colour->SetFilter(3);
    colour->Clamp(1, 1, 1);
    AttachTexture(GL_COLOR_ATTACHMENT0_EXT + i, colour.get(), 0);
    buffer->colorbuffer[i] = colour;
    buffer->colorattachmentsarray[i] = GL_COLOR_ATTACHMENT0_EXT + i;
    ++buffer->colorattachments;
  }
  const bool shadow = (flags & 256) != 0;
  if (flags & 1) {
    Ref<TTexture> depth = CreateTexture(width, height, 10);
    if (!depth) return refuse();
    depth->SetFilter(shadow ? 2 : 3);
    if (shadow && buffer->colorbuffer[0]) buffer->colorbuffer[0]->SetFilter(2);
    depth->Clamp(1, 1, 1);
    AttachTexture(GL_DEPTH_ATTACHMENT_EXT, depth.get(), 0);
    buffer->depthbuffer = depth;
    if (shadow && !(flags & 2)) {
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
    }
  }
  const int ok = buffer->CheckStatus(0);
  if (shadow) {
    buffer->depthbuffer->Bind(0);
    glTexParameteri(GLenum(buffer->depthbuffer->Target()), GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  }
  RestoreCurrentBuffer();
  return ok ? buffer : nullptr;
}

int TBuffer::FreeTextures() {
  for (Ref<TTexture>& colour : colorbuffer) {
    if (colour) colour->Free();
    colour = nullptr;
  }
  if (depthbuffer) depthbuffer->Free();
  depthbuffer = nullptr;
  return 0;
}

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

int TBuffer::OffsetY() {
  const auto first = std::find_if(colorbuffer.begin(), colorbuffer.end(),
                                  [](const Ref<TTexture>& t) { return bool(t); });
  TTexture* texture = first != colorbuffer.end() ? first->get() : depthbuffer.get();
  return texture ? drawheight - texture->Height(0) : 0;
}

// The back buffer is the window whatever a script wrote into its fields.
int TBuffer::Width() { return HasTextures() && this != backbuffer.get() ? drawwidth : GraphicsWidth(); }

int TBuffer::Height() { return HasTextures() && this != backbuffer.get() ? drawheight : GraphicsHeight(); }

int TBuffer::SetColorAttachments() {
  static const GLenum attachments[MAX_COLOR_BUFFERS] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT,
                                                        GL_COLOR_ATTACHMENT2_EXT, GL_COLOR_ATTACHMENT3_EXT};
  if (!GraphicsOpen()) return 0;
  // Scripts can write the count; the list has four entries.
  glDrawBuffers(std::clamp(colorattachments, 0, MAX_COLOR_BUFFERS), attachments);
  return 0;
}

int TBuffer::Restore() {
  if (!currentbuffer) AppLogScriptError("No buffer.");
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

Ref<TTexture> TBuffer::GetDepthBuffer() { return depthbuffer; }

Ref<TTexture> TBuffer::GetColorBuffer(int index) {
  if (index < 0 || index >= MAX_COLOR_BUFFERS) return nullptr;
  return colorbuffer[size_t(index)];
}

int TBuffer::CheckTextures() {
  if (!boundtextures) return 0;
  for (int unit = 0; unit < kTextureUnits; ++unit)
    for (const auto& kind : *boundtextures) {
      TTexture* bound = kind[size_t(unit)];
      if (!bound) continue;
      for (int i = 0; i < MAX_COLOR_BUFFERS; ++i)
        if (colorbuffer[size_t(i)].get() == bound)
          AppLogScriptError("Color buffer " + std::to_string(i) + " is currently bound to texture unit " +
                            std::to_string(unit) + ".");
      if (depthbuffer.get() == bound)
        AppLogScriptError("Depth buffer is currently bound to texture unit " + std::to_string(unit) + ".");
    }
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
  GLenum status = 0;
  if (GraphicsOpen()) {
    // This buffer's own framebuffer, whichever is bound: the engine's calls bind it
    // before they ask, but a script may ask of a buffer that is not current.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    const bool other = GLuint(bound) != GLuint(framebuffer);
    if (other) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(framebuffer));
    status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT && DrawBufferNamesEmptyAttachment())
      status = GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT;
    if (other) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
  }
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return 1;
  lastbuffererror = FramebufferStatusMessage(status);
  // A script that asks for the error gets one it can catch.
  if (raise) ScriptInputError(lastbuffererror);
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

void CreateBoundTextureTable() {
  static std::array<std::array<TTexture*, kTextureUnits>, kBindingKinds> table{};
  boundtextures = &table;
}

}  // namespace gh
