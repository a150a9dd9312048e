#pragma once
// Billboards: far vegetation instances drawn as camera-facing quads that show a
// pre-rendered picture of the layer's model.
//
// TBillboard is the surface of one leaf's billboards of one layer: quads (primitive 7),
// four vertices per instance, all at the instance's centre, with the instance's x axis
// as the normal, the corner's atlas coordinates (set 0), the corner's offset (+-r, set
// 1; r the model's largest half extent) and the instance's y and z axes as 3-float
// coordinates on units 2 and 3 (the tangent and binormal slots). The billboard shader
// (billboard.vert) turns each quad to the camera and picks the atlas cell from the
// camera's direction in the instance's axes.
//
// Atlases: per layer a colour and a normal ("dot3") texture of 1024 x 512 with six
// cells of 256 x 256 (lower-left origin): yaw 0, 90, 180, 270 along the bottom row,
// then pitch 90 and pitch 270; the last two cells stay empty. They are loaded from
// "<model path without extension>_billboard.dds" and "..._billboarddot3.dds", else from
// "Materials/Billboards/<model name>_billboard.dds" and "..._billboarddot3.dds" under the
// working folder; a missing or damaged one makes both be rendered anew (the log line
// "Generating billboard textures for "<model file>"...") and saved as DXT5 with mipmaps,
// beside the model or, when that fails, under Materials/Billboards.
#include <string>
#include <vector>

#include "assets/surface.h"
#include "platform/object.h"

namespace gh {

class TQuadTree;
class TTexture;
class TVegetationLayer;

class TBillboard : public TSurface {
  GH_OBJECT(TBillboard, TSurface)

public:
  float distancetocamera = 0;

  // By distancetocamera: 1 farther than other, -1 nearer, 0 equal.
  int Compare(Object* other) override;
};

// The union of the surfaces' boxes (in their own coordinates), updated; zero for none.
AABBf SurfacesBox(const std::vector<Ref<TSurface>>& surfaces);

// The billboard files of a model path: choice 0 beside the model, 1 under
// Materials/Billboards; normal selects the "dot3" atlas.
std::string BillboardAtlasPath(const std::string& modelPath, int choice, bool normal);

// Loads the layer's atlases, or renders and saves them when either is missing. 0 when
// the layer has no model or there is no GL context.
int AcquireBillboardAtlases(TQuadTree* tree, TVegetationLayer& layer);

// Renders the six views of the surfaces into the two atlases (colour output 0 into the
// colour atlas, output 1 into the normal atlas). The current buffer, viewport, both GL
// matrices, front faces and depth writes are as they were afterwards.
int RenderVegetationBillboards(TQuadTree* tree, const std::vector<Ref<TSurface>>& surfaces, TTexture* colour,
                               TTexture* normal);

// The view rotation (yaw, pitch, roll in degrees) and cell origin of atlas view 1 to 6.
struct BillboardView {
  float yaw, pitch, roll;
  int x, y;
};
const BillboardView& BillboardAtlasView(int view);

}  // namespace gh
