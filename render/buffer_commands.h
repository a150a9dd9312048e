#pragma once
// The script commands of the render buffers. They act on the current buffer and on
// the back buffer (render/buffer.h).
#include <string>

#include "platform/object.h"

namespace gh {

class TBuffer;
class TTexture;

// TBuffer::Create.
Ref<TBuffer> CreateBuffer(int width, int height, int flags);
TBuffer* BackBuffer();
// Makes the buffer current; Null is an error ("Null buffer passed to SetBuffer().").
int SetBuffer(TBuffer* buffer);
TBuffer* CurrentBuffer();
TBuffer* GetBuffer();  // the same as CurrentBuffer
int BufferWidth(TBuffer* buffer);
int BufferHeight(TBuffer* buffer);
// The colour texture at index 0 to 3 (Null outside), the depth texture.
Ref<TTexture> GetColorBuffer(TBuffer* buffer, int index);
Ref<TTexture> GetDepthBuffer(TBuffer* buffer);
// Attaches a colour texture at index 0 to 3 (a cube map by its face, 0 to 5), or
// empties the slot for Null. 1 when the framebuffer is complete with it; otherwise the
// old attachment, slot, count and draw size are kept and the result is 0. The draw size
// becomes the texture's. A buffer without a framebuffer object (the back buffer) takes
// no textures: 0.
int SetColorBuffer(TBuffer* buffer, TTexture* texture, int index, int face = 0);
// The same for the depth texture; the draw size stays.
int SetDepthBuffer(TBuffer* buffer, TTexture* texture);
// Copies between two buffers: flags 1 depth, 2 colour 0, 4 colour 1, 8 colour 2,
// 16 colour 3 (colours 1 to 3 only between framebuffer objects). Scaled copies filter
// linearly. The current buffer stays current. Always 0.
int CopyBuffer(TBuffer* source, TBuffer* destination, int flags);
// A render texture's colour and a depth texture of the back buffer's size into the back
// buffer in one pass: what CopyBuffer's colour and depth copies leave there (the colour
// tinted by the drawing colour and blended as 2D drawing is). False when it cannot (no
// such textures, or the shader did not load): the caller copies the two apart. The
// current buffer stays current.
bool CopyIntoBackBuffer(TTexture* colour, TTexture* depth);
// Clears the current buffer to the 2D drawing colour: flag 2 colour, flag 1 depth.
int ClearBuffer(int flags);
// TBuffer::Save.
int SaveBuffer(TBuffer* buffer, const std::string& path, int quality);
// The GL limit of colour attachments (cached).
int MaxColorBuffers();
// Non-zero: cameras draw polygons as lines.
int WireFrame(int mode);

}  // namespace gh
