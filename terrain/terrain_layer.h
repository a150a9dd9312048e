#pragma once
// TTerrainLayer: one of the five texture layers of a terrain. Layer 0 is the ground and
// has no weight of its own; layers 1 to 4 are weighted by the terrain's alpha map and
// are drawn only where the slope and height meet their constraints.
#include "math/tvec.h"
#include "platform/object.h"

namespace gh {

class TTexture;

class TTerrainLayer : public Object {
  GH_OBJECT(TTerrainLayer, Object)

public:
  TTerrainLayer();

  Ref<TVec4> color;                             // tint (1, 1, 1, 1)
  float scale = 1;                              // texture scale
  float rotation = 0;                           // texture rotation, degrees
  Ref<TTexture> texture[2];                     // [0] diffuse, [1] bump map
  int verticalMapping = 0;                      // non-zero: the side projection
  float minslope = 0, maxslope = 90;            // degrees
  float minheight = 0, maxheight = 8388610.0f;  // metres (2^23 + 2: no upper limit)
  int fit = 0;                                  // non-zero: the layer's blend define
  float blend = 1;
};

}  // namespace gh
