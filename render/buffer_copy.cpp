// Copying colour and depth between buffers: framebuffer blits, and drawing into the
// back buffer, whose depth and colour a blit from a texture format cannot reach.
#include <GL/glew.h>

#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/draw2d.h"

namespace gh {

// Kept once loaded; a failed load is tried again at the next copy.
Ref<TShader> depthblitshader;

namespace {

struct Blit {
  TBuffer& source;
  TBuffer& destination;
  GLenum filter;

  void Run(GLbitfield mask, GLenum sourceBuffer, GLenum destinationBuffer, GLenum blitFilter) const {
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(source.framebuffer));
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(destination.framebuffer));
    if (sourceBuffer != GL_NONE) glReadBuffer(sourceBuffer);
    if (destinationBuffer != GL_NONE) glDrawBuffer(destinationBuffer);
    glBlitFramebufferEXT(0, 0, source.Width(), source.Height(), 0, 0, destination.Width(), destination.Height(), mask,
                         blitFilter);
  }
};

// Draws a render texture (stored bottom-up) over the whole of the back buffer.
void DrawIntoBackBuffer(TTexture& texture, GLenum filter) {
  SetBuffer(backbuffer.get());
  const Ref<TShader> shader = GetShader();
  SetShader(nullptr);
  TTextureReference& reference = *texture.reference;
  const int previousFilter = reference.filter;
  reference.filter = filter == GL_LINEAR ? 2 : 3;
  const int width = backbuffer->Width(), height = backbuffer->Height();
  DrawImage(&texture, 0, height, width, -height);
  SetShader(shader.get());
  reference.filter = previousFilter;
}

// Depth by drawing: the source depth texture drawn over the destination with a shader
// that writes each texel's depth. The window's depth cannot be reached by a blit from
// a depth texture.
void CopyDepthByDrawing(TTexture& depth, TBuffer& destination, TBuffer* remembered) {
  SetBuffer(&destination);
  if (!depthblitshader) {
    // A missing or broken shader file has been reported by now; the copy then fails
    // with an error a script can catch.
    try {
      depthblitshader = LoadShader("abstract::postfilter.vert", "abstract::DepthBlit.frag", "", 120);
    } catch (const EngineError&) {
      depthblitshader = nullptr;
    }
  }
  if (!depthblitshader) {
    if (remembered) SetBuffer(remembered);
    AppLogScriptError("Failed to load shader.");
  }
  const Ref<TShader> shader = GetShader();
  ClearBuffer(1);
  SetShader(depthblitshader.get());
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  const int width = destination.Width(), height = destination.Height();
  DrawImage(&depth, 0, height, width, -height);
  glDepthMask(GL_FALSE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  SetShader(shader.get());
  if (remembered) SetBuffer(remembered);
  BindTexture(nullptr, 0);
}

bool Differ(const Ref<TTexture>& a, const Ref<TTexture>& b) { return a && b && a != b; }

// Kept once loaded; a failed load is tried again at the next copy.
Ref<TShader> colourdepthblitshader;

}  // namespace

bool CopyIntoBackBuffer(TTexture* colour, TTexture* depth) {
  if (!GraphicsOpen() || !backbuffer || !colour || !depth || !colour->reference || !depth->reference) return false;
  const int width = backbuffer->Width(), height = backbuffer->Height();
  if (colour->Width(0) != width || colour->Height(0) != height || depth->Width(0) != width ||
      depth->Height(0) != height)
    return false;
  if (!colourdepthblitshader) {
    try {
      colourdepthblitshader = LoadShader("abstract::postfilter.vert", "abstract::ColorDepthBlit.frag", "", 120);
    } catch (const EngineError&) {
      colourdepthblitshader = nullptr;
    }
    if (!colourdepthblitshader) return false;
  }
  const Ref<TBuffer> remembered = currentbuffer;
  SetBuffer(backbuffer.get());
  const Ref<TShader> shader = GetShader();
  SetShader(colourdepthblitshader.get());
  TTextureReference &c = *colour->reference, &d = *depth->reference;
  const int colourFilter = c.filter, depthFilter = d.filter;
  c.filter = d.filter = 3;  // same size: texel for pixel
  depth->Bind(1);
  GLint depthFunc = GL_LEQUAL;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  // Every pixel takes its texel's depth, as a clear followed by the drawn depth leaves it.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  DrawImage(colour, 0, height, width, -height);
  glDepthMask(GL_FALSE);
  glDepthFunc(GLenum(depthFunc));
  glDisable(GL_DEPTH_TEST);
  c.filter = colourFilter;
  d.filter = depthFilter;
  BindTexture(nullptr, 1);
  SetShader(shader.get());
  if (remembered) SetBuffer(remembered.get());
  return true;
}

int CopyBuffer(TBuffer* source, TBuffer* destination, int flags) {
  if (source == destination || !GraphicsOpen()) return 0;
  const Ref<TBuffer> remembered = currentbuffer;
  const bool scaled = source->Width() != destination->Width() || source->Height() != destination->Height();
  const Blit blit{*source, *destination, GLenum(scaled ? GL_LINEAR : GL_NEAREST)};
  const bool intoBackBuffer = destination == backbuffer.get();
  const bool fromBackBuffer = source == backbuffer.get();

  if ((flags & 1) && source->depthbuffer && (destination->depthbuffer || intoBackBuffer) &&
      source->depthbuffer != destination->depthbuffer) {
    if (intoBackBuffer || GPUVendor() == 2)
      CopyDepthByDrawing(*source->depthbuffer, *destination, remembered.get());
    else
      blit.Run(GL_DEPTH_BUFFER_BIT, GL_NONE, GL_NONE, GL_NEAREST);
  }

  if (flags & 2) {
    const Ref<TTexture>& from = source->colorbuffer[0];
    const Ref<TTexture>& to = destination->colorbuffer[0];
    if (intoBackBuffer && from && from->reference)
      DrawIntoBackBuffer(*from, blit.filter);
    else if (fromBackBuffer && to)
      blit.Run(GL_COLOR_BUFFER_BIT, GL_BACK, GL_COLOR_ATTACHMENT0_EXT, blit.filter);
    else if (Differ(from, to))
      blit.Run(GL_COLOR_BUFFER_BIT, GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT0_EXT, blit.filter);
  }

  if (!intoBackBuffer && !fromBackBuffer)
    for (int i = 1; i < TBuffer::MAX_COLOR_BUFFERS; ++i) {
      if (!(flags & (2 << i)) || !Differ(source->colorbuffer[size_t(i)], destination->colorbuffer[size_t(i)]))
        continue;
      const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0_EXT + i);
      blit.Run(GL_COLOR_BUFFER_BIT, attachment, attachment, blit.filter);
    }

  if (remembered) SetBuffer(remembered.get());
  return 0;
}

}  // namespace gh
