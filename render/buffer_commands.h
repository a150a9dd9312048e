#pragma once
// The script commands of the render buffers. They act on the current buffer and on
// the back buffer (render/buffer.h).
#include "platform/object.h"

namespace gh {

class TBuffer;

TBuffer* BackBuffer();
// Makes the buffer current; Null is an error ("Null buffer passed to SetBuffer().").
int SetBuffer(TBuffer* buffer);
TBuffer* CurrentBuffer();
TBuffer* GetBuffer();  // the same as CurrentBuffer
int BufferWidth(TBuffer* buffer);
int BufferHeight(TBuffer* buffer);
// Clears the current buffer to the 2D drawing colour: flag 2 colour, flag 1 depth.
int ClearBuffer(int flags);
// The GL limit of colour attachments (cached).
int MaxColorBuffers();
// Non-zero: cameras draw polygons as lines.
int WireFrame(int mode);

}  // namespace gh
