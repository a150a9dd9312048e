#include "render/buffer_commands.h"

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "render/buffer.h"
#include "platform/gl_caps.h"

namespace gh {

TBuffer* BackBuffer() { return backbuffer.get(); }

int SetBuffer(TBuffer* buffer) {
  if (!buffer) AppLogScriptError("Null buffer passed to SetBuffer().");
  return buffer->MakeCurrent();
}

TBuffer* CurrentBuffer() { return currentbuffer.get(); }

TBuffer* GetBuffer() { return currentbuffer.get(); }

int BufferWidth(TBuffer* buffer) { return buffer->Width(); }

int BufferHeight(TBuffer* buffer) { return buffer->Height(); }

int ClearBuffer(int flags) { return currentbuffer->Clear(flags); }

int MaxColorBuffers() { return GLMaxColorAttachments(); }

int WireFrame(int mode) {
  wireframe = mode;
  return 0;
}

}  // namespace gh
