// Vegetation in a directional light's shadow map: a layer with castshadows 2 darkens the
// ground under its instances, one with castshadows 1 (the default) does not.
#include "terrain/terrain_commands.h"
#include "tests/render/light_gl_support.h"
#include "tests/support/temp_dir.h"
#include "tests/terrain/vegetation_fixture.h"

namespace gh::test {
namespace {

TEST_F(LightGL, VegetationCastsShadowsOnlyFromLayersWithCastShadows2) {
  TempDir dir{"vegetation-shadow"};
  dir.Write("block.gmf", tools::GMFBoxModel(0.5f, 1, 1, {255, 255, 255, 255}).Write());
  RegisterAbstractPath(dir.path().string());
  SetAmbient(0.1f, 0.1f, 0.1f);
  // The ground: a flat white terrain that casts nothing itself.
  Ref<TTerrain> ground = CreateTerrain(64);
  ASSERT_EQ(SetVegetationModel(ground.get(), "abstract::block.gmf", 0), 1);
  // A block floating halfway between the camera and the ground, as the lights' own
  // shadow test has it, so that the camera sees the ground under it.
  AddVegetationInstance(ground.get(), test::At(3, 4.5f, 0), 0);
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  sun->SetRotationf(90, 0, 0, 1);
  sun->SetColorf(0.5f, 0.5f, 0.5f, 0, 0);
  const float lit = float(Byte(0.6f)), shadowed = float(Byte(0.1f));
  const Vec3f under{3.2f, 0, -0.3f}, beside{3.2f, 0, -1.5f};
  TVegetationLayer& layer = *ground->quadtree->layer[0];
  Frame();
  EXPECT_NEAR(Grey(under), lit, 3) << "castshadows 1 casts nothing";
  layer.castshadows = 2;
  Frame();
  EXPECT_NEAR(Grey(under), shadowed, 3) << "castshadows 2";
  EXPECT_NEAR(Grey(beside), lit, 3);
}

}  // namespace
}  // namespace gh::test
