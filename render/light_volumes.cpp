// The three light-volume surfaces every light shares, built once per process: the cone
// (spot lights' query geometry and light volume), the sphere (point lights' query
// geometry) and the pyramid (one per face of a point light in the light pass). They
// keep positions and indices only, and outlive the meshes they are taken from.
#include "assets/mesh.h"
#include "assets/mesh_commands.h"
#include "assets/primitives.h"
#include "assets/surface.h"
#include "platform/message_box.h"
#include "render/light.h"
#include "scene/entity_commands.h"

namespace gh {

namespace {

Ref<TSurface> cone, sphere, pyramid;

// The surface with every array but positions and indices dropped, checked.
void KeepPositions(TSurface& s) {
  s.normalarray = nullptr;
  s.texcoordarray[0] = nullptr;
  s.texcoordarray[1] = nullptr;
  s.colorarray = nullptr;
  s.tangentarray = nullptr;
  s.binormalarray = nullptr;
  s.GeometryChanged();
}

// Takes surface `index` out of the mesh, which is freed.
Ref<TSurface> TakeSurface(TMesh* mesh, int index) {
  Ref<TSurface> s = mesh->GetSurface(index);
  mesh->surfaces->Clear();
  mesh->surfaces_.clear();
  FreeEntity(mesh);
  return s;
}

Ref<TSurface> MakeCone() {
  Ref<TMesh> mesh = CreateCone(24, 1, nullptr);
  if (!mesh) return nullptr;
  Ref<TSurface> side = mesh->GetSurface(1);
  if (TSurface* cap = mesh->GetSurface(2)) cap->Add(side.get(), nullptr);
  TakeSurface(mesh.get(), 1);
  // Apex at the origin, axis +Z, base circle of radius 1 at z = 2.
  const float turn[3] = {-90, 0, 0}, move[3] = {0, 0, 1};
  side->Rotate(turn);
  side->Translate(move);
  KeepPositions(*side);
  return side;
}

Ref<TSurface> MakeSphere() {
  Ref<TMesh> mesh = CreateSphere(16, nullptr);
  if (!mesh) return nullptr;
  Ref<TSurface> s = TakeSurface(mesh.get(), 1);
  KeepPositions(*s);
  return s;
}

Ref<TSurface> MakePyramid() {
  Ref<TMesh> mesh = CreateMesh(nullptr);
  Ref<TSurface> s = mesh->AddSurface(nullptr);
  const float points[5][3] = {{0, 0, 0}, {-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1}, {0.5f, 0.5f, -1}, {-0.5f, 0.5f, -1}};
  for (const auto& p : points) s->AddVertex(p, nullptr, nullptr, nullptr);
  const int triangles[6][3] = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}, {1, 2, 3}, {3, 4, 1}};
  for (const auto& t : triangles) s->AddTriangle(t[0], t[1], t[2]);
  s->UpdateAABB();
  TakeSurface(mesh.get(), 1);
  KeepPositions(*s);
  return s;
}

}  // namespace

int TLight::InitQuerySurfaces() {
  if (cone) return 0;
  cone = MakeCone();
  sphere = MakeSphere();
  pyramid = MakePyramid();
  if (!cone || !cone->Check() || !sphere || !sphere->Check()) Notify("Spotlight volume surface error.", 1);
  return 0;
}

TSurface* LightConeSurface() { return cone.get(); }
TSurface* LightSphereSurface() { return sphere.get(); }
TSurface* LightPyramidSurface() { return pyramid.get(); }

}  // namespace gh
