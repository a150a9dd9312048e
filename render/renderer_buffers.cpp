// TRenderer's frame buffers: the full-size targets and the HDR chain built for the
// current buffer's size, the blur and reflection targets made when an effect first
// needs them, and the post-filter variants.
#include <algorithm>
#include <cmath>

#include "assets/shader.h"
#include "assets/texture.h"
#include "foundation/engine_globals.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/renderer.h"
#include "render/renderer_math.h"
#include "scene/world_commands.h"

namespace gh {

namespace {

constexpr int kRGBA8 = 4;
constexpr int kRGBA16F = 6;
constexpr int kLinear = 2;

// A new texture clamped on every axis; Null when it cannot be made.
Ref<TTexture> ClampedTexture(int width, int height, int format) {
  Ref<TTexture> texture = CreateTexture(width, height, format);
  if (texture) texture->Clamp(1, 1, 1);
  return texture;
}

// Replaces a colour attachment by a new clamped texture of the format.
void AttachColour(TBuffer* buffer, int index, int width, int height, int format) {
  if (!buffer) return;
  Ref<TTexture> texture = ClampedTexture(width, height, format);
  if (texture) SetColorBuffer(buffer, texture.get(), index);
}

void FreeWhole(Ref<TBuffer>& buffer) {
  if (!buffer) return;
  buffer->FreeTextures();
  buffer->Free();
  buffer = nullptr;
}

void FreeTexturesOnly(Ref<TBuffer>& buffer) {
  if (buffer) buffer->FreeTextures();
}

}  // namespace

int TRenderer::FreeBuffers() {
  ++freebuffercount;
  FreeWhole(gbuffer);
  FreeWhole(lightbuffer);
  FreeWhole(transparencybuffer);
  FreeWhole(reflectionbuffer);
  FreeWhole(reflectionlightbuffer);
  for (Ref<TBuffer>& b : blurbuffer) {
    FreeTexturesOnly(b);
    b = nullptr;
  }
  for (Ref<TBuffer>& b : hdrbuffer) FreeTexturesOnly(b);
  hdrbuffer.clear();
  GCCollect();
  return 0;
}

int TRenderer::InitBuffers() {
  Ref<TBuffer> current = currentbuffer;
  FreeBuffers();
  if (!current) return 0;
  const int w = current->Width(), h = current->Height();
  if (w <= MINBUFFERSIZE || h <= MINBUFFERSIZE) return 0;
  const int colourFormat = hdrenabled ? hdrformat : kRGBA8;

  gbuffer = CreateBuffer(w, h, 3);
  AttachColour(gbuffer.get(), 1, w, h, GetShaderModel() == 4 ? kRGBA16F : kRGBA8);
  AttachColour(gbuffer.get(), 2, w, h, colourFormat);
  AttachColour(gbuffer.get(), 3, w, h, colourFormat);

  lightbuffer = CreateBuffer(w, h, 3);
  if (hdrenabled) {
    AttachColour(lightbuffer.get(), 0, w, h, hdrformat);
    // The chain halves down to a last level of 64 x 64 that carries the exposure.
    const double larger = std::max(std::floor(std::log2(double(w))), std::log2(double(h)));
    const int count = std::max(1, int(larger));
    hdrbuffer.resize(size_t(count));
    int x = w, y = h;
    for (size_t i = 0; i < hdrbuffer.size(); ++i) {
      x /= 2;
      y /= 2;
      if (x <= 64 || y <= 64) {
        x = y = 64;
        hdrbuffer.resize(i + 1);
      }
      hdrbuffer[i] = CreateBuffer(64, 64, 2);
      AttachColour(hdrbuffer[i].get(), 0, x, y, hdrformat);
    }
  }

  postbuffer[0] = CreateBuffer(w, h, 2);
  postbuffer[1] = CreateBuffer(w, h, 2);
  if (hdrenabled) {
    AttachColour(lightbuffer.get(), 0, w, h, hdrformat);
    AttachColour(postbuffer[0].get(), 0, w, h, hdrformat);
  }

  // Draws onto the G-buffer's own colour 0 and depth.
  transparencybuffer = CreateBuffer(64, 64, 2);
  if (transparencybuffer && gbuffer) {
    SetColorBuffer(transparencybuffer.get(), gbuffer->GetColorBuffer(0).get(), 0);
    SetDepthBuffer(transparencybuffer.get(), gbuffer->GetDepthBuffer().get());
  }
  // A buffer that could not be made leaves the renderer without buffers: the frame
  // then draws nothing rather than into a missing target.
  if (!gbuffer || !lightbuffer || !postbuffer[0] || !postbuffer[1] || !transparencybuffer) FreeBuffers();
  return 0;
}

void TRenderer::MakeBlurBuffers(int width, int height) {
  const int format = hdrenabled ? kRGBA16F : kRGBA8;
  const int sizes[2][2] = {{width / 2, height / 2}, {width / 4, height / 4}};
  for (int i = 0; i < 2; ++i) {
    if (blurbuffer[size_t(i)]) continue;
    Ref<TBuffer> b = CreateBuffer(sizes[i][0], sizes[i][1], 2);
    if (!b) continue;
    if (hdrenabled) AttachColour(b.get(), 0, sizes[i][0], sizes[i][1], format);
    if (Ref<TTexture> colour = b->GetColorBuffer(0)) colour->SetFilter(kLinear);
    blurbuffer[size_t(i)] = b;
  }
}

void TRenderer::MakeReflectionBuffers(int width, int height) {
  if (!reflectionbuffer) reflectionbuffer = CreateBuffer(width / 2, height / 2, 15);
  if (!reflectionlightbuffer) {
    Ref<TBuffer> b = CreateBuffer(width / 2, height / 2, 3);
    if (!b) return;
    if (hdrenabled) AttachColour(b.get(), 0, width / 2, height / 2, hdrformat);
    if (Ref<TTexture> colour = b->GetColorBuffer(0)) colour->SetFilter(kLinear);
    reflectionlightbuffer = b;
  }
}

Ref<TShader> TRenderer::ChoosePostFilter() {
  const int fog = distanceFogEnabled ? 1 : 0, bloom = bloomEnabled ? 1 : 0, ssao = ssaoenabled ? 1 : 0,
            caustics = causticsenabled ? 1 : 0, hdr = hdrenabled ? 1 : 0;
  Ref<TShader>& entry = filter_post[fog][bloom][ssao][caustics][hdr];
  if (!entry) {
    entry = LoadShader("abstract::postfilter.vert", PostFilterFragmentFile(fog, bloom, ssao, caustics, hdr),
                       "#define VX_CONTRAST\n#define VX_SATURATION\n#define VX_BRIGHTNESS\n", 120);
  }
  return entry;
}

}  // namespace gh
