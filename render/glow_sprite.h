#pragma once
// Sprites in an additive material (coronas, particles) add light; they are no surface.
// Drawn into a buffer of several colour targets (a G-buffer) as a surface, they would
// add their normal to the normals behind them and have their colour lit by the light
// pass. Instead they go to the glow target (colour 3), which the light pass adds unlit,
// and, where nothing was drawn (depth 1), to colour 0, which the light pass shows as it
// is there: two passes over the same draw. Without a glow target they go to colour 0
// alone. Into a buffer of one target, in another blend, or while the framework draws
// its background layer (never lit), they draw as they are, in one pass.
//
//     GlowSpriteTargets targets(material);
//     for (int pass = 0; pass < targets.Passes(); ++pass) {
//       targets.Select(pass);
//       ...the draw...
//     }
namespace gh {

class TBuffer;
class TMaterial;

class GlowSpriteTargets {
public:
  // material: the sprite's; Null for none (no blending).
  explicit GlowSpriteTargets(const TMaterial* material);
  // The buffer's draw buffers and the depth state as they were.
  ~GlowSpriteTargets();
  GlowSpriteTargets(const GlowSpriteTargets&) = delete;
  GlowSpriteTargets& operator=(const GlowSpriteTargets&) = delete;

  int Passes() const { return passes_; }
  void Select(int pass);

private:
  TBuffer* buffer_ = nullptr;
  bool glow_ = false;
  int passes_ = 1;
  bool depthChanged_ = false;
  unsigned char depthTest_ = 0;
  int depthFunc_ = 0;
  double depthRange_[2] = {0, 1};
};

// While one lives, sprites draw as they are: for a layer whose pixels all count as
// background afterwards.
class SpritesAsDrawn {
public:
  SpritesAsDrawn();
  ~SpritesAsDrawn();
  SpritesAsDrawn(const SpritesAsDrawn&) = delete;
  SpritesAsDrawn& operator=(const SpritesAsDrawn&) = delete;
};

}  // namespace gh
