#pragma once
// TRenderer: the framework's frame renderer. It owns the full-screen render targets,
// the post-filter and effect shaders, and every switch and parameter of the frame
// (background, fog, bloom, HDR, depth of field, god rays, ambient occlusion,
// antialiasing, water). One renderer belongs to each framework (render/framework.h).
//
// Its parts, by file: renderer.cpp (defaults, setters, small helpers),
// renderer_buffers.cpp (the frame buffers and the post-filter variants),
// renderer_frame.cpp (Draw, the whole frame), renderer_background.cpp (the sky box and
// the water reflection), renderer_water.cpp (the water meshes, material and sound),
// post_effects.cpp (the single full-screen effects) and renderer_stats.cpp (the
// statistics text).
//
// Switches are ints read as off (0) or on (any other value), except `ssaoenabled`:
// 1 ambient occlusion, any other non-zero value the ray-traced variant. Effects load
// their shaders, textures, materials and sounds on first use by abstract names and
// keep them; a file that cannot be read leaves its slot empty until the next use.
#include <array>
#include <string>
#include <vector>

#include "assets/material.h"
#include "assets/mesh.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "audio/sound.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "platform/object.h"
#include "render/buffer.h"
#include "render/camera.h"

namespace gh {

class TBuffer;
class TCamera;
class TEntity;
class TLayer;
class TMaterial;
class TMesh;
class TPlane;
class TShader;
class TSound;
class TSource;
class TTexture;
class TVec2;
class TVec3;
class TVec4;

// The deferred light pass of the current world into the current buffer, reading a
// G-buffer (RenderLights); nothing without a current world.
void FrameLightPass(TBuffer* source);

// Final: the Free its destructor runs then frees buffers with the renderer's own FreeBuffers.
class TRenderer final : public Object {
  GH_OBJECT(TRenderer, Object)

public:
  static constexpr int MINBUFFERSIZE = 8;
  static constexpr float IRISADJUSTMENTSPEED = 0.025f;

  TRenderer();
  // The collector's destruction frees the buffers and the sky box first.
  ~TRenderer() override;

  // ---- Fields, in the order the class declares them ------------------------------------
  Ref<TBuffer> gbuffer;      // geometry buffer of the main layer
  Ref<TBuffer> lightbuffer;  // target of the deferred light pass
  std::array<Ref<TBuffer>, 2> postbuffer;
  std::array<Ref<TBuffer>, 2> blurbuffer;                // half and quarter size (made when needed)
  Ref<TBuffer> transparencybuffer;                       // the G-buffer's colour 0 and depth
  Ref<TBuffer> reflectionbuffer, reflectionlightbuffer;  // half size, while water is on
  std::vector<Ref<TBuffer>> hdrbuffer;                   // the HDR chain down to 64 x 64
  // [fog][bloom][ssao][caustics][hdr]
  Ref<TShader> filter_post[2][2][2][2][2];
  Ref<TShader> filter_bloomblurx, filter_bloomblury;
  Ref<TShader> filter_neardofblurx, filter_neardofblury;
  Ref<TShader> filter_fardofblurx, filter_fardofblury;
  Ref<TShader> filter_neardof, filter_fardof;  // never assigned
  Ref<TShader> filter_godrays;
  Ref<TShader> filter_antialias;
  std::array<Ref<TShader>, 2> filter_ssao;  // ambient occlusion, screen-space ray tracing
  Ref<TShader> filter_underwater;
  Ref<TShader> filter_irisadjustmentblend;
  Ref<TShader> filter_clearcolor;
  float contrast = 1.0f, brightness = 1.0f, saturation = 1.0f;
  int hdrenabled = 0;
  int hdrformat = 0;            // the texture format of HDR targets: 6 once HDR was switched on
  int rendertime = 0;           // milliseconds of the main world's render in the last frame
  Ref<TTexture> texture_noise;  // "abstract::noise.dds"
  Ref<TMesh> skybox;
  Ref<TMaterial> skymaterial;  // Null: no sky box
  Ref<TVec4> backgroundcolor;  // the caller's own vector (SetBackgroundColor)
  int backgroundmode = 1;
  int wiremode = 0;
  int distanceFogEnabled = 0;
  Ref<TVec4> fogcolor;
  Ref<TVec2> fogrange;
  Ref<TVec2> fogangle;
  int bloomEnabled = 0;
  int neardofenabled = 0, fardofenabled = 0;
  Ref<TVec2> dofnearrange, doffarrange;
  float neardofstrength = 1.0f, fardofstrength = 1.0f;
  int godraysenabled = 0;
  int causticsenabled = 1;  // recomputed by every frame
  int ssaoenabled = 0;
  float ssaostrength = 8.0f;
  int antialiasenabled = 0;
  Ref<TMesh> waterpatch;  // in the transparency world
  Ref<TCamera> watertransparencyreflectioncamera;
  int waterenabled = 0;
  int waterreflectionquality = 1;  // not read
  Ref<TVec4> watercolor;
  float watersoftness = 1.0f;
  float waterheight = 0.0f;
  std::array<Ref<TMaterial>, 2> watermaterial;   // above water, under water
  Ref<TCamera> waterreflectioncamera;            // in the main world
  Ref<TCamera> waterbackgroundreflectioncamera;  // in the background world
  Ref<TMesh> waterbackdrop;                      // in the main world, while submerged
  Ref<TVec4> submersionfogcolor;
  Ref<TVec2> submersionfogrange;
  int reflectionshadowquality = 0;
  int reflectionrendercomponents = 16;  // element mask of the reflection; 0: none
  float waveamplitude = 4.0f;
  std::array<Ref<TTexture>, 32> watertexture;
  std::array<Ref<TTexture>, 32> causticstexture;
  float wavespeed = 1.0f;
  Ref<TSound> sound_underwater;
  Ref<TSource> source_underwater;
  float source_underwater_volume = 0.0f;
  // The underwater pass's wobble map, kept apart from texture_noise.
  Ref<TTexture> texture_wobble;

  // ---- Operations ------------------------------------------------------------------------
  // FreeBuffers, then the sky box mesh; cameras, meshes, materials and shaders stay.
  virtual int Free();
  // Frees and forgets every buffer but the post buffers (InitBuffers replaces them),
  // then collects. The next frame builds them again.
  virtual int FreeBuffers();
  // Builds the full-size buffers (and the HDR chain) for the current buffer's size;
  // none for a size of MINBUFFERSIZE or less.
  virtual int InitBuffers();
  // The current buffer's whole area, drawn from the texture upside down (render
  // textures are stored bottom-up).
  static int DrawFlippedImage(TTexture* texture);
  // Black one pixel down and right, then white.
  static int DrawShadowText(const std::string& text, int x, int y);
  // The open box drawn below the water around a submerged camera, and the water
  // surface: a grid of xcells x zcells over the unit square.
  static Ref<TMesh> CreateBackdropMesh();
  static Ref<TMesh> CreatePatch(int xcells, int zcells);
  // 1 when the point lies below the water plane (not on it); water need not be on.
  virtual int PointSubmerged(TVec3* point);
  int PointSubmerged(float y) const;
  // The underwater ambience: fades in while the camera is under water.
  virtual int UpdateSound(TCamera* camera);
  virtual int DrawBackground(TLayer* main, TLayer* background, int mirrored, TCamera* camera);
  virtual int DrawReflection(TLayer* main, TLayer* background, TLayer* transparency);
  // The post-filter variant of the fog, bloom, SSAO, caustics and HDR switches.
  virtual Ref<TShader> ChoosePostFilter();
  // One whole frame of the three layers into the current buffer.
  virtual int Draw(TLayer* main, TLayer* background, TLayer* transparency);
  static float Modulate(float a, float b);
  virtual int DrawEffectUnderwater(TTexture* color, TTexture* depth);
  virtual int DrawEffectAntialias(TTexture* color, TTexture* depth, TTexture* normal, TCamera* camera);
  virtual int DrawEffectGodRays(TTexture* color, TTexture* depth, TTexture* extra, TLayer* layer, TEntity* light);
  virtual int DrawEffectSSAO(TTexture* color, TTexture* depth, TTexture* normal, int mode);
  virtual int DrawTransparency(TLayer* transparency, TLayer* main);
  virtual int DrawEffectNearDOF(TTexture* color, TTexture* depth, TCamera* camera);
  virtual int DrawEffectFarDOF(TTexture* color, TTexture* depth, TCamera* camera);
  // The statistics text: mode 1 the FPS line, 2 fourteen more lines of the camera's world.
  virtual int DrawStats(int mode, TCamera* camera);

  // ---- Setters (every one returns 0) -----------------------------------------------------
  virtual int SetContrast(float value);
  virtual int SetBrightness(float value);
  virtual int SetSaturation(float value);
  virtual int SetHDR(int mode);
  virtual int SetWireFrame(int mode);
  virtual int SetCaustics(int mode);
  virtual int SetBackgroundMode(int mode);
  virtual int SetSkybox(TMaterial* material);
  virtual int SetDistanceFog(int mode);
  virtual int SetDistanceFogRange(float nearRange, float farRange);
  virtual int SetDistanceFogColor(TVec4* colour);
  virtual int SetDistanceFogAngle(float a, float b);
  virtual int SetBloom(int mode);
  virtual int SetBackgroundColor(TVec4* colour);
  virtual int SetNearDOF(int mode);
  virtual int SetFarDOF(int mode);
  virtual int SetNearDOFStrength(float strength);
  virtual int SetFarDOFStrength(float strength);
  virtual int SetNearDOFRange(float a, float b);
  virtual int SetFarDOFRange(float a, float b);
  virtual int SetGodRays(int mode);
  virtual int SetSSAO(int mode);
  virtual int SetAntialias(int mode);
  virtual int SetWater(int mode);
  virtual int SetWaterWaveSpeed(float speed);
  virtual int SetWaterHeight(float height);
  virtual int SetWaterColor(TVec4* surface, TVec4* fog);
  virtual int SetWaterSoftness(float softness);
  virtual int SetWaterVisibility(float nearRange, float farRange);
  virtual int SetWaterAmplitude(float amplitude);

  // How often FreeBuffers ran (for tests of the rebuilds the switches force).
  int freebuffercount = 0;

private:
  // Pieces of Draw (renderer_frame.cpp and renderer_water.cpp).
  void MakeBlurBuffers(int width, int height);
  void MakeReflectionBuffers(int width, int height);
  void DrawBackgroundColour(int width, int height);
  void DrawBloom();
  void BindCaustics(TShader* post, TCamera* camera, TEntity* sun);
  void DrawPostFilter(TShader* post, TCamera* camera);
  void PrepareWater(TLayer* main, TLayer* background, TLayer* transparency, TCamera* camera, TEntity* sun,
                    bool submerged);
  void PlaceBackdrop(TCamera* camera);
  void ComposePostChain(TLayer* main, TCamera* camera, TEntity* sun, TBuffer* output, bool submerged);
  void AdaptIris(bool rebuilt);
  void DrawBlurredLayer(TTexture* color, TTexture* depth, Ref<TShader>& blurx, Ref<TShader>& blury, bool far,
                        float strength);
  bool FarDOFVisible(TCamera* camera) const;
  bool NearDOFVisible() const;

  // With every switch off and neutral grading the post filter would copy the lit image
  // unchanged: the frame then reads the light buffer where it would read the first
  // post buffer, and skips the pass.
  bool PostFilterPassesThrough() const;

  // Kept between frames so that a steady frame allocates nothing.
  Ref<TPlane> clipplane_;
  // The buffer holding this frame's lit, post-filtered scene (see PostFilterPassesThrough).
  Ref<TBuffer> scene_;
};

}  // namespace gh
