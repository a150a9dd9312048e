// Attaching colour and depth textures to a buffer's framebuffer object, with a
// one-step rollback when the framebuffer would be incomplete.
#include <GL/glew.h>

#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/framebuffer_attach.h"

namespace gh {

namespace {

// The back buffer and buffers made by a script's constructor have no framebuffer
// object: attaching would reach the window's framebuffer.
bool TakesTextures(TBuffer& buffer, TTexture* texture) {
  // A null texture passes this check, so it detaches the slot.
  if (buffer.framebuffer == 0 || !GraphicsOpen()) return false;
  return !texture || Attachable(texture);
}

// A current buffer's framebuffer is already the bound one; for any other buffer, the current
// buffer's binding is put back.
void RestoreUnlessCurrent(TBuffer* buffer) {
  if (buffer != currentbuffer.get()) currentbuffer->Restore();
}

}  // namespace

int SetColorBuffer(TBuffer* buffer, TTexture* texture, int index, int face) {
  if (index < 0 || index >= TBuffer::MAX_COLOR_BUFFERS || !TakesTextures(*buffer, texture)) return 0;
  const size_t slot = size_t(index);
  // The old texture, count and attachment point are kept so that a failed status check can put
  // them back.
  const Ref<TTexture> old = buffer->colorbuffer[slot];
  const int oldCount = buffer->colorattachments;
  const int oldPoint = buffer->colorattachmentsarray[slot];
  const unsigned attachment = GL_COLOR_ATTACHMENT0_EXT + unsigned(index);

  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(buffer->framebuffer));
  AttachTexture(attachment, texture, face);
  if (texture) {
    // The count grows only when an empty slot is filled: with slot 0 filled and a count of 1,
    // attaching at 1 gives 2, and attaching at 1 again keeps 2; detaching leaves the count as it
    // was.
    if (!old) buffer->colorattachments = WrappingIncrement(buffer->colorattachments);  // scripts may set it
    buffer->colorattachmentsarray[slot] = int(attachment);
  }
  buffer->colorbuffer[slot] = texture;
  if (texture) texture->SetFilter(3);
  // Draw buffers are set before the check, so the check for empty named attachments sees the new
  // list.
  buffer->SetColorAttachments();
  const int ok = buffer->CheckStatus(0);
  if (!ok) {
    // The old texture goes back at face 0, whatever face it had before.
    AttachTexture(attachment, old.get(), 0);
    buffer->colorbuffer[slot] = old;
    buffer->colorattachments = oldCount;
    buffer->colorattachmentsarray[slot] = oldPoint;
    buffer->SetColorAttachments();
  } else if (texture) {
    // The draw size follows the new texture's level 0.
    buffer->drawwidth = texture->Width(0);
    buffer->drawheight = texture->Height(0);
  }
  RestoreUnlessCurrent(buffer);
  return ok;
}

int SetDepthBuffer(TBuffer* buffer, TTexture* texture) {
  if (!TakesTextures(*buffer, texture)) return 0;
  const Ref<TTexture> old = buffer->depthbuffer;
  if (texture) texture->SetFilter(3);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(buffer->framebuffer));
  AttachTexture(GL_DEPTH_ATTACHMENT_EXT, texture, 0);
  const int ok = buffer->CheckStatus(0);
  // A depth texture leaves the draw size as it was; the slot is set first, then put back when the
  // check failed.
  buffer->depthbuffer = texture;
  if (!ok) {
    AttachTexture(GL_DEPTH_ATTACHMENT_EXT, old.get(), 0);
    buffer->depthbuffer = old;
  }
  RestoreUnlessCurrent(buffer);
  return ok;
}

}  // namespace gh
