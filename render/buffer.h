#pragma once
// TBuffer: a drawing target. Exactly one buffer is current (`currentbuffer`); making a
// buffer current binds its framebuffer and sets up a pixel-exact 2D projection for its
// size (origin top-left, y down), so that 2D drawing and full-screen passes address it
// in pixels. `backbuffer` stands for the window's back buffer: framebuffer 0, no
// textures, always the size of the graphics window.
//
// Buffers with colour and depth textures (framebuffer objects) join with the textures;
// until then every buffer is texture-less and sized like the window.
//
// GL work happens only while the graphics window is open: without a GL context the
// operations change the engine's state and leave GL alone.
#include <array>

#include "platform/object.h"

namespace gh {

class TBuffer : public Object {
  GH_OBJECT(TBuffer, Object)

public:
  static constexpr int MAX_COLOR_BUFFERS = 4;

  int framebuffer = 0;        // GL framebuffer object name; 0 for the back buffer and after Free
  int drawwidth = 0;          // the drawing area in pixels
  int drawheight = 0;
  int colorattachments = 0;   // draw buffers enabled by SetColorAttachments
  std::array<int, MAX_COLOR_BUFFERS> colorattachmentsarray{};  // attachment point per index

  // The first buffer ever made becomes the current one.
  TBuffer();
  ~TBuffer() override;

  // Deletes the framebuffer object, if any.
  virtual int Free();
  // Clears what is bound (the current buffer) to the 2D drawing colour: flag 2 colour,
  // flag 1 depth (depth writes are off again afterwards).
  virtual int Clear(int flags);
  virtual int OffsetX();
  virtual int OffsetY();
  // The drawing area of a buffer with textures, else the graphics window's size.
  virtual int Width();
  virtual int Height();
  // Enables the first `colorattachments` (0 to 4) colour attachments as draw buffers.
  virtual int SetColorAttachments();
  // Binds the current buffer again (whichever buffer it is called on): its framebuffer,
  // its draw buffers or the back buffer's projection, and the pixel-store row length.
  virtual int Restore();
  // 1 when the bound framebuffer is complete; else `lastbuffererror` says why, and with
  // raise set the reason is raised as a runtime error.
  virtual int CheckStatus(int raise);
  // Makes this buffer current with a pixel-exact 2D projection and viewport.
  virtual int MakeCurrent();
};

// The message CheckStatus records for an incomplete framebuffer status.
std::string FramebufferStatusMessage(unsigned status);

// Makes the back-buffer object (engine start-up); it becomes current when no buffer is.
void CreateBackBuffer();

}  // namespace gh
