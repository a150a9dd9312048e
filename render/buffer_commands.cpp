/*
 * Script commands for render buffers, each forwarding to a TBuffer method, to the GL capability
 * query, or to the engine-wide backbuffer, currentbuffer and wireframe values. SetBuffer is the
 * only command that changes which buffer is current. ClearBuffer acts on whatever buffer that was,
 * not on a buffer it is given.
 */
#include "render/buffer_commands.h"

#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "render/buffer.h"

namespace gh {

Ref<TBuffer> CreateBuffer(int width, int height, int flags) { return TBuffer::Create(width, height, flags); }

TBuffer* BackBuffer() { return backbuffer.get(); }

int SetBuffer(TBuffer* buffer) {
  if (!buffer) AppLogScriptError("Null buffer passed to SetBuffer().");
  return buffer->MakeCurrent();
}

TBuffer* CurrentBuffer() { return currentbuffer.get(); }

TBuffer* GetBuffer() { return currentbuffer.get(); }

int BufferWidth(TBuffer* buffer) { return buffer->Width(); }

int BufferHeight(TBuffer* buffer) { return buffer->Height(); }

Ref<TTexture> GetColorBuffer(TBuffer* buffer, int index) { return buffer->GetColorBuffer(index); }

Ref<TTexture> GetDepthBuffer(TBuffer* buffer) { return buffer->GetDepthBuffer(); }

// Flags pass straight to TBuffer::Clear. For example, 3 clears both colour (2) and depth (1) of
// the buffer last made current.
int ClearBuffer(int flags) { return currentbuffer->Clear(flags); }

int SaveBuffer(TBuffer* buffer, const std::string& path, int quality) { return buffer->Save(path, quality); }

int MaxColorBuffers() { return GLMaxColorAttachments(); }

int WireFrame(int mode) {
  // Only stores the global; the result is always 0, whatever the mode.
  wireframe = mode;
  return 0;
}

}  // namespace gh
