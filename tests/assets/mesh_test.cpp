// Meshes: the surface list, copies that share surfaces, freeing, the world's queue of
// moved meshes, merging, decals, planes and rays over the surfaces.
#include "assets/mesh_commands.h"
#include "assets/primitives.h"
#include "scene/group.h"
#include "scene/pivot.h"
#include "tests/assets/assets_fixtures.h"

namespace gh::test {
namespace {

using Meshes = AssetsTest;

// Free only counts its own calls and returns the new count, so a test can see whether, and how
// often, the shared reference is released.
class CountingReference : public TMeshReference {
  GH_OBJECT(CountingReference, TMeshReference)
public:
  int Free() override { return ++frees; }
  int frees = 0;
};

// Surfaces are numbered from 1, in the order they are added. Asking for 0, or for one past the
// count, raises ScriptError. The world's mesh list holds the newest mesh first.
TEST_F(Meshes, ANewMeshJoinsItsWorldAndGroup) {
  Ref<TMesh> first = CreateMesh(nullptr), second = CreateMesh(first.get());
  EXPECT_EQ(first->GetClass(), 1);
  EXPECT_EQ(first->CountSurfaces(), 0);
  EXPECT_EQ(world->meshes->First(), second.get());
  EXPECT_EQ(first->GetKey("class", ""), "Mesh");
  EXPECT_TRUE(world->root->meshes->Contains(first.get()));
  EXPECT_EQ(first->ispickable, 1);
  EXPECT_EQ(second->parent.get(), first.get());
  EXPECT_EQ(MeshName(first.get()), "");

  Ref<TSurface> a = first->AddSurface(nullptr);
  Ref<TMaterial> m = New<TMaterial>();
  m->reference = New<TMaterialReference>();
  m->reference->name = "m.mat";
  // CreateSurface assigns the material directly. This is why preferredMaterialName stays empty.
  Ref<TSurface> b = CreateSurface(first.get(), m.get());
  EXPECT_EQ(b->preferredMaterialName, "") << "the material is set, not painted";
  EXPECT_EQ(first->GetSurface(1), a.get());
  EXPECT_EQ(GetSurface(first.get(), 2), b.get());
  EXPECT_EQ(first->surfaces->Count(), 2);
  EXPECT_EQ(FindSurface(first.get(), m.get()), b.get());
  // A null material matches the surface that was added without one, which here is a.
  EXPECT_EQ(FindSurface(first.get(), nullptr), a.get());
  EXPECT_THROW(first->GetSurface(0), ScriptError);
  EXPECT_THROW(first->GetSurface(3), ScriptError);
  // Without a mesh, CreateSurface still makes a surface, and that surface takes the material.
  Ref<TSurface> loose = CreateSurface(nullptr, m.get());
  EXPECT_EQ(loose->material.get(), m.get());
}

// A copy holds the same surface objects as the original, so painting through the copy changes the
// original's surface. Each copy raises the reference's instancecount, and each Free lowers it. The
// reference's own Free runs only when the last holder goes.
TEST_F(Meshes, CopiesShareSurfacesAndTheirReference) {
  Ref<TMesh> original = CreateCube(nullptr);
  Ref<CountingReference> reference = New<CountingReference>();
  reference->path = "/models/box.gmf";
  reference->instancecount = 1;
  original->reference = reference;
  // MeshName gives the reference's path. A mesh without a reference gives an empty name.
  EXPECT_EQ(MeshName(original.get()), "/models/box.gmf");

  Ref<TMesh> copy = DownCast<TMesh>(original->Copy(1).get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetSurface(1), original->GetSurface(1));
  EXPECT_EQ(reference->instancecount, 2);
  Ref<TMaterial> m = New<TMaterial>();
  copy->GetSurface(1)->Paint(m.get());
  EXPECT_EQ(original->GetSurface(1)->material.get(), m.get());

  // Freeing the copy drops its surface list and its place in the world's mesh list. The count goes
  // from 2 to 1, and the original still holds the reference, so nothing is freed yet.
  copy->Free();
  EXPECT_EQ(reference->instancecount, 1);
  EXPECT_EQ(reference->frees, 0);
  EXPECT_FALSE(copy->surfaces);
  EXPECT_EQ(copy->CountSurfaces(), 0);
  EXPECT_FALSE(world->meshes->Contains(copy.get()));
  // The original is the last holder, so the reference's Free runs once here.
  original->Free();
  EXPECT_EQ(reference->frees, 1);
}

// Position, rotation, scale, keys, colour and local box are copied either way. Children are copied
// only when recursive is 1, which is why the expected child count equals the flag.
TEST_F(Meshes, ACopiedMeshCarriesItsEntityPart) {
  Ref<TMesh> original = CreateCube(nullptr);
  original->SetPositionf(1, 2, 3, 0);
  original->SetRotationf(0, 90, 0, 0);
  original->SetScalef(2, 2, 2);
  original->SetKey("Name", "crate");
  original->SetColorf(1, 0, 0, 0.5f, 0);
  Ref<TPivot> lid = CreatePivot(original.get());
  lid->SetPositionf(0, 1, 0, 0);
  lid->SetKey("Name", "lid");

  for (int recursive : {1, 0}) {
    Ref<TMesh> copy = DownCast<TMesh>(original->Copy(recursive).get());
    ASSERT_TRUE(copy);
    ExpectNear(copy->GetPosition(0)->Value(), {1, 2, 3});
    EXPECT_NEAR(copy->GetRotation(0)->y, 90, 1e-3f);
    ExpectNear(copy->GetScale(0)->Value(), {2, 2, 2});
    EXPECT_EQ(copy->GetKey("Name", ""), "crate");
    EXPECT_EQ(copy->color->Value().w, 0.5f);
    EXPECT_EQ(copy->localaabb->Value(), original->localaabb->Value());
    ASSERT_EQ(copy->CountChildren(), recursive) << recursive;
    if (recursive) {
      // The child is a new pivot rather than the original lid, but it keeps the lid's name and
      // local position.
      TEntity* copiedLid = copy->GetChild(1);
      EXPECT_NE(copiedLid, lid.get());
      EXPECT_EQ(copiedLid->GetKey("Name", ""), "lid");
      ExpectNear(copiedLid->GetPosition(0)->Value(), {0, 1, 0});
    }
    copy->Free();
  }
  // Freeing each copy leaves the original's own child attached.
  EXPECT_EQ(original->CountChildren(), 1);
}

TEST_F(Meshes, MovedShadowCastersQueueForTheNextRender) {
  // Emptying the queue first makes the counts start from zero, whatever earlier meshes queued.
  world->meshupdatemap.clear();
  world->meshupdatecount = 0;
  Ref<TMesh> silent = CreateMesh(nullptr);
  silent->castshadows = 0;
  // A mesh with castshadows 0 is never queued: the call returns 0 and its flag stays clear.
  EXPECT_EQ(silent->AddToUpdateList(), 0);
  EXPECT_EQ(silent->addedToUpdateList, 0);

  std::vector<Ref<TMesh>> meshes;
  for (int i = 0; i < 3; ++i) {
    meshes.push_back(CreateMesh(nullptr));
    meshes.back()->SetPositionf(float(i), 0, 0, 0);  // moving queues it
  }
  EXPECT_EQ(world->meshupdatecount, 3);
  // Three meshes take the capacity from 1 to 2, then from 2 to 4, while three slots are used.
  EXPECT_EQ(world->meshupdatemap.size(), 4u);  // 1, then twice as long each time it fills
  EXPECT_EQ(meshes[2]->meshupdatearrayposition, 2);
  // A mesh that is already queued returns 1 and takes no second slot.
  EXPECT_EQ(meshes[0]->AddToUpdateList(), 1);
  EXPECT_EQ(world->meshupdatecount, 3);
  // Freeing a queued mesh nulls its slot but neither compacts the array nor lowers the count.
  meshes[1]->Free();
  EXPECT_FALSE(world->meshupdatemap[1]);
  EXPECT_EQ(world->meshupdatecount, 3);
  // The render re-examines the queue and empties it.
  world->Render(0);
  // After the render the count is 0 and the flags are cleared, so the meshes can queue again.
  EXPECT_EQ(world->meshupdatecount, 0);
  EXPECT_EQ(meshes[0]->addedToUpdateList, 0);
}

// AddMesh puts every source surface into one target surface that takes the source entity's
// material. Two surfaces of three vertices each give 6 vertices and 2 triangles.
TEST_F(Meshes, AddMeshMergesIntoOneSurfaceOfTheSourceEntitysMaterial) {
  Ref<TMesh> source = CreateMesh(nullptr), target = CreateMesh(nullptr);
  Ref<TMaterial> red = New<TMaterial>(), blue = New<TMaterial>(), own = New<TMaterial>();
  Ref<TSurface> a = source->AddSurface(red.get()), b = source->AddSurface(blue.get());
  // These are the x, y, z values of three corners. Both surfaces get the same triangle.
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (TSurface* s : {a.get(), b.get()}) {
    for (int i = 0; i < 3; ++i) s->AddVertex(p + 3 * i, nullptr, nullptr, nullptr);
    s->AddTriangle(0, 1, 2);
  }
  source->material = own;
  AddMesh(source.get(), target.get());
  ASSERT_EQ(target->CountSurfaces(), 1);
  EXPECT_EQ(target->GetSurface(1)->material.get(), own.get());
  EXPECT_EQ(target->GetSurface(1)->CountVertices(), 6);
  EXPECT_EQ(target->GetSurface(1)->CountTriangles(), 2);

  // The method keys on each surface's own material instead.
  Ref<TMesh> byMaterial = CreateMesh(nullptr);
  // The member Add groups by each surface's material instead, so red and blue give two surfaces of
  // 3 vertices each.
  source->Add(byMaterial.get());
  EXPECT_EQ(byMaterial->CountSurfaces(), 2);
  EXPECT_EQ(byMaterial->FindSurface(blue.get())->CountVertices(), 3);
  EXPECT_EQ(source->GetSurface(1)->CountVertices(), 3) << "the source is unchanged";
}

// The floor is a 9 by 9 grid of vertices at y 0, with two triangles in each of the 8 by 8 cells.
// That makes 128 triangles, all inside 0 to 8 on x and z.
TEST_F(Meshes, DecalsCutAtMost32TrianglesOutOfASurface) {
  Ref<TSurface> floor = New<TSurface>();
  for (int z = 0; z <= 8; ++z)
    for (int x = 0; x <= 8; ++x) floor->AddVertex2(float(x), 0, float(z), 0, 1, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  for (int z = 0; z < 8; ++z)
    for (int x = 0; x < 8; ++x) {
      // Here a is the cell's corner vertex, a + 9 is the one a row further in z, and a + 1 is the
      // next one in x. For the first cell this gives the triangles (0, 9, 10) and (0, 10, 1).
      const int a = z * 9 + x;
      floor->AddTriangle(a, a + 9, a + 10);
      floor->AddTriangle(a, a + 10, a + 1);
    }
  Ref<TVec3> away = New<TVec3>(V(50, 50, 50));
  // A point far from the floor gives no decal. An object that is not a surface gives none either.
  EXPECT_FALSE(CreateDecal(floor.get(), away.get(), 1, 0));
  EXPECT_FALSE(CreateDecal(New<TVec3>().get(), away.get(), 1, 0));

  Ref<TVec3> middle = New<TVec3>(V(4, 0, 4));
  // A radius of 10 around (4, 0, 4) covers all 128 triangles, yet only 32 are cut. Their corners
  // are stored one by one without indices.
  Ref<TMesh> decal = CreateDecal(floor.get(), middle.get(), 10, 0);
  ASSERT_TRUE(decal);
  TSurface* s = decal->GetSurface(1);
  EXPECT_EQ(s->CountTriangles(), 0) << "unindexed";
  EXPECT_EQ(s->CountVertices(), 32 * 3);
  EXPECT_FALSE(s->material);
  EXPECT_FALSE(decal->parent);
  // Box-mapped over the box: the point at the centre maps to the middle of the texture.
  for (int i = 0; i < s->CountVertices(); ++i) {
    const Vec3f p = s->Position(i);
    // U is (x + radius − centre x) / (2 × radius). For example x 4 gives 10 / 20 = 0.5, and x 0
    // gives 0.3.
    EXPECT_FLOAT_EQ(s->VertexU(i, 0), (p.x + 10 - 4) / 20);
    EXPECT_FLOAT_EQ(s->VertexV(i, 0), (p.z + 10 - 4) / 20);
  }
  EXPECT_EQ(decal->localaabb->Value().MaxExtent(), s->aabb->Value().MaxExtent());
}

// The results show the sign convention: 1 when the mesh lies wholly on the side the normal points
// to, −1 when it lies wholly behind, and 0 when the plane cuts it. A mesh with no surfaces gives
// 0.
TEST_F(Meshes, PlanesAndRaysOverTheSurfaces) {
  Ref<TMesh> empty = CreateMesh(nullptr);
  Ref<TPlane> ground = New<TPlane>(Planef{0, 1, 0, 0});
  EXPECT_EQ(empty->IntersectsPlane(ground.get()), 0);

  Ref<TMesh> cube = CreateCube(nullptr);
  cube->SetPositionf(0, 5, 0, 0);
  EXPECT_EQ(cube->IntersectsPlane(ground.get()), 1);
  EXPECT_EQ(ground->d, 0) << "the caller's plane is not changed";
  cube->SetPositionf(0, 0, 0, 0);
  // At the origin the cube spans y −0.5 to 0.5, so the ground plane cuts it.
  EXPECT_EQ(cube->IntersectsPlane(ground.get()), 0);

  // World planes away from the origin, against a mesh that is moved, turned and scaled:
  // its box spans y 4 to 6 (and x, z -1 to 1) in the world.
  cube->SetPositionf(0, 5, 0, 0);
  // A scale of 2 makes the half size 1. Turned 45 degrees about y, the corners reach x = √2 ≈
  // 1.414, so a plane at x 1.5 misses them and one at x 1.3 cuts them. For the plane (0, −2, 0,
  // 13), −2y + 13 is positive for the mesh's y of 4 to 6, which puts the mesh on the normal's
  // side.
  cube->SetRotationf(0, 45, 0, 0);
  cube->SetScalef(2, 2, 2);
  struct Case {
    Planef plane;
    int side;
  } cases[] = {
      {{0, 1, 0, -3.5f}, 1},   // y = 3.5, below the mesh, facing up
      {{0, 1, 0, -6.5f}, -1},  // y = 6.5, above it
      {{0, 1, 0, -5}, 0},      // through its middle
      {{0, -2, 0, 13}, 1},     // y = 6.5 facing down, normal not of unit length
      {{1, 0, 0, -1.5f}, -1},  // x = 1.5: the turned box reaches x = 1.42
      {{1, 0, 0, -1.3f}, 0},   // x = 1.3 cuts its corners
  };
  for (const Case& c : cases) {
    Ref<TPlane> p = New<TPlane>(c.plane);
    EXPECT_EQ(cube->IntersectsPlane(p.get()), c.side) << c.plane.nx << " " << c.plane.ny << " " << c.plane.d;
  }

  // Two surfaces, one above the other: with closest the nearer hit wins.
  Ref<TMesh> layers = CreateMesh(nullptr);
  // The y 0 surface is added first, so the first-surface rule reports it even though it is farther
  // from the ray's start.
  for (float y : {0.0f, 1.0f}) {
    Ref<TSurface> s = layers->AddSurface(nullptr);
    const float p[9] = {-1, y, -1, -1, y, 1, 1, y, 0};
    for (int i = 0; i < 3; ++i) s->AddVertex(p + 3 * i, nullptr, nullptr, nullptr);
    s->AddTriangle(0, 1, 2);
  }
  Ref<TVec3> from = New<TVec3>(V(0, 5, 0)), to = New<TVec3>(V(0, -5, 0)), at = New<TVec3>(), n = New<TVec3>();
  // The ray runs from y 5 down to y −5 and crosses both triangles. With the last argument at 1 the
  // nearer hit, at y 1, is reported.
  EXPECT_EQ(layers->RayCast(from.get(), to.get(), at.get(), n.get(), 0, 1), 1);
  EXPECT_NEAR(at->y, 1, 1e-5f);
  EXPECT_EQ(to->y, -5) << "the caller's end point is not moved";
  EXPECT_EQ(layers->RayCast(from.get(), to.get(), at.get(), n.get(), 0, 0), 1);
  EXPECT_NEAR(at->y, 0, 1e-5f) << "without closest the first surface's hit";
  Ref<TVec3> off = New<TVec3>(V(9, 5, 9)), offEnd = New<TVec3>(V(9, -5, 9));
  // A ray at x 9, z 9 misses the triangles, which span only x −1 to 1.
  EXPECT_EQ(layers->RayCast(off.get(), offEnd.get(), at.get(), n.get(), 0, 1), 0);
}

// These commands change the vertices themselves, and the local box follows. The unit cube moved up
// by 2 spans y 1.5 to 2.5. Scaled by 2 it spans y 3 to 5 and x, z −1 to 1.
TEST_F(Meshes, TransformCommandsMoveEverySurfaceAndTheBounds) {
  Ref<TMesh> m = CreateCube(nullptr);
  Ref<TVec3> up = New<TVec3>(V(0, 2, 0));
  TranslateMesh(m.get(), up.get());
  EXPECT_EQ(m->localaabb->Value().MinExtent(), V(-0.5f, 1.5f, -0.5f));
  EXPECT_EQ(m->GetSurface(1)->updateCollisionNeeded, 0);
  Ref<TVec3> twice = New<TVec3>(V(2, 2, 2));
  ScaleMesh(m.get(), twice.get());
  EXPECT_EQ(m->localaabb->Value().MaxExtent(), V(1, 5, 1));
  Ref<TVec3> turn = New<TVec3>(V(0, 0, 90));
  // A quarter turn about z moves the y span of 3 to 5 onto x, which gives a centre of magnitude 4.
  // The x span of ±1 becomes the y span.
  RotateMesh(m.get(), turn.get());
  const AABBf box = m->localaabb->Value();
  EXPECT_NEAR(std::fabs(box.cx), 4, 1e-5f);  // y 3..5 turned onto x
  EXPECT_NEAR(box.y1, 1, 1e-5f);
  FlipMesh(m.get());
  EXPECT_EQ(m->GetSurface(1)->TriangleVertex(0, 0), 2);
  UpdateMesh(m.get());
  m->Free();
  // After Free the mesh commands raise ScriptError, just as they do for a null mesh.
  EXPECT_THROW(UpdateMesh(m.get()), ScriptError);
  EXPECT_THROW(CountSurfaces(nullptr), ScriptError);
}

}  // namespace
}  // namespace gh::test
