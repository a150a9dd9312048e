#pragma once
// TBuffer: a drawing target, either a framebuffer object with up to four colour
// textures and one depth texture, or the window's back buffer (`backbuffer`:
// framebuffer 0, no textures, always the size of the graphics window). Exactly one
// buffer is current (`currentbuffer`); making a buffer current binds its framebuffer
// and sets up a pixel-exact 2D projection for its size (origin top-left, y down), so
// that 2D drawing and full-screen passes address it in pixels.
//
// The buffer holds references to its textures: Free deletes only the framebuffer
// object, FreeTextures frees the textures as well. Every operation that binds another
// framebuffer for its own work leaves the current buffer and its binding as they were.
//
// GL work happens only while the graphics window is open: without a GL context the
// operations change the engine's state and leave GL alone.
#include <array>
#include <string>

#include "platform/object.h"

namespace gh {

class TPixmap;
class TShader;
class TTexture;

class TBuffer : public Object {
  GH_OBJECT(TBuffer, Object)

public:
  static constexpr int MAX_COLOR_BUFFERS = 4;

  int framebuffer = 0;  // GL framebuffer object name; 0 for the back buffer and after Free
  std::array<Ref<TTexture>, MAX_COLOR_BUFFERS> colorbuffer;  // colour texture per attachment index
  Ref<TTexture> depthbuffer;
  int drawwidth = 0;  // the drawing area in pixels
  int drawheight = 0;
  int colorattachments = 0;                                    // draw buffers enabled by SetColorAttachments
  std::array<int, MAX_COLOR_BUFFERS> colorattachmentsarray{};  // attachment point per index

  // The first buffer ever made becomes the current one.
  TBuffer();
  ~TBuffer() override;

  // A framebuffer object of width x height. flags: 1 depth texture, 2 colour 0, 4 colour
  // 1, 8 colour 2, 16 colour 3 (consecutive only: the first missing bit ends the
  // colours), 256 a shadow-map depth texture (implies 1). Null when a texture cannot be
  // made (sizes of 0 or less, above the texture limit), when a colour index reaches the
  // GL attachment limit or when the framebuffer is incomplete.
  static Ref<TBuffer> Create(int width, int height, int flags);

  // Frees the colour and depth textures and empties their slots (not for scripts).
  virtual int FreeTextures();
  // Deletes the framebuffer object, if any; the textures stay.
  virtual int Free();
  // Clears what is bound (the current buffer) to the 2D drawing colour: flag 2 colour,
  // flag 1 depth (depth writes are off again afterwards).
  virtual int Clear(int flags);
  virtual int OffsetX();
  // The draw height less the height of the first colour texture (else the depth
  // texture); 0 without textures.
  virtual int OffsetY();
  // The drawing area of a buffer with textures, else the graphics window's size.
  virtual int Width();
  virtual int Height();
  // Enables the first `colorattachments` (0 to 4) colour attachments as draw buffers.
  virtual int SetColorAttachments();
  // Binds the current buffer again (whichever buffer it is called on): its framebuffer,
  // its draw buffers or the back buffer's projection, and the pixel-store row length.
  virtual int Restore();
  Ref<TTexture> GetDepthBuffer();
  // Null for an index outside 0 to 3.
  Ref<TTexture> GetColorBuffer(int index);
  // Raises an error when one of the buffer's textures is recorded as bound to a texture
  // unit (`boundtextures`); nothing records bindings, so it never does.
  int CheckTextures();
  // Writes GetPixels by the lower-cased extension of path: "jpg" (the quality given),
  // "png", "tga", "bmp". 1 when written; 0 for another extension, no pixels or a path
  // that cannot be written.
  int Save(const std::string& path, int quality = 0);
  // The back buffer's pixels (RGB, row 0 at the top); a framebuffer's colour texture 0
  // as stored (row 0 at the bottom), fitted to the draw size. Null for a framebuffer
  // without colour texture 0.
  Ref<TPixmap> GetPixels();
  // 1 when this buffer's framebuffer is complete; else `lastbuffererror` says why, and with
  // raise set the reason is raised as an error.
  virtual int CheckStatus(int raise);
  // Makes this buffer current with a pixel-exact 2D projection and viewport.
  virtual int MakeCurrent();

  // At least one colour or depth texture.
  bool HasTextures() const;
};

// The size of the current buffer; the window's before any buffer exists.
void CurrentBufferSize(int& width, int& height);

// The shader that copies depth by drawing (CopyBuffer into the back buffer); loaded on
// first use and kept.
extern Ref<TShader> depthblitshader;

// The message CheckStatus records for an incomplete framebuffer status.
std::string FramebufferStatusMessage(unsigned status);

// Makes the back-buffer object (engine start-up); it becomes current when no buffer is.
void CreateBackBuffer();
// Makes the table of texture bindings CheckTextures looks at (engine start-up).
void CreateBoundTextureTable();

}  // namespace gh
