// The primitive meshes, vertex for vertex and triangle for triangle as their tables and
// loops give them: tests and the renderer's query geometry rely on the exact layout.
#include "assets/primitives.h"

#include "assets/mesh.h"
#include "assets/mesh_commands.h"
#include "math/degrees.h"
#include "scene/entity.h"

namespace gh {

namespace {

// Sin and Cos take degrees; every angle in these builders is in degrees.
float FSin(float degrees) { return static_cast<float>(Sin(degrees)); }
float FCos(float degrees) { return static_cast<float>(Cos(degrees)); }

// A vertex with a position, a normal and texture coordinates of set 0.
int Vertex(TSurface* s, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  // Returns the new vertex's index, which the builders keep to form triangles.
  return s->AddVertex2(x, y, z, nx, ny, nz, u, v, 0, 0, 255, 255, 255, 255);
}

// An empty mesh; a freed parent is refused before anything is made, naming the command.
Ref<TMesh> NewMesh(TEntity* parent, const char* command) {
  RequireLiveParent(parent, command);
  return CreateMesh(parent);
}

}  // namespace

// A 2 by 2 square in the y = 0 plane with normal +y, split along the diagonal from vertex 0 at
// (-1, 0, -1) to vertex 2 at (1, 0, 1).
Ref<TMesh> CreatePlane(TEntity* parent) {
  Ref<TMesh> mesh = NewMesh(parent, "CreatePlane");
  Ref<TSurface> s = CreateSurface(mesh.get(), nullptr);
  Vertex(s.get(), -1, 0, -1, 0, 1, 0, 1, 1);
  Vertex(s.get(), -1, 0, 1, 0, 1, 0, 0, 1);
  Vertex(s.get(), 1, 0, 1, 0, 1, 0, 0, 0);
  Vertex(s.get(), 1, 0, -1, 0, 1, 0, 1, 0);
  s->AddTriangle(0, 1, 2);
  s->AddTriangle(2, 3, 0);
  mesh->Update();
  return mesh;
}

// A unit cube centred at the origin with 24 vertices, four per face, so each face carries its own
// normals and texture coordinates.
Ref<TMesh> CreateCube(TEntity* parent) {
  Ref<TMesh> mesh = NewMesh(parent, "CreateCube");
  Ref<TSurface> s = CreateSurface(mesh.get(), nullptr);
  static const float kXY[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
  static const float kGroupZ[6] = {-0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
  for (int v = 0; v < 24; ++v) {
    // Positions come from four (x, y) corners and one z per group of four. For example, vertex 9
    // is corner 1, (-0.5, 0.5), with group 2's z of 0.5.
    const float x = kXY[v % 4][0], y = kXY[v % 4][1], z = kGroupZ[v / 4];
    // The first four vertices are added with no normal, texture or colour arrays; the loop below
    // sets them like the rest.
    if (v < 4) {
      const float p[3] = {x, y, z};
      s->AddVertex(p, nullptr, nullptr, nullptr);
    } else {
      s->AddVertex2(x, y, z, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
    }
  }
  // The top, bottom, left and right faces each take two vertices from one group of four and two
  // from the next, which is why their normals alternate within a row.
  static const float kNormals[24][3] = {
      {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1},  // 0-3
      {0, 0, 1},  {0, 0, 1},  {0, 0, 1},  {0, 0, 1},   // 4-7
      {0, -1, 0}, {0, 1, 0},  {0, 1, 0},  {0, -1, 0},  // 8, 11 down; 9, 10 up
      {0, -1, 0}, {0, 1, 0},  {0, 1, 0},  {0, -1, 0},  // 12, 15 down; 13, 14 up
      {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0},  {1, 0, 0},   // 16, 17 left; 18, 19 right
      {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0},  {1, 0, 0},   // 20, 21 left; 22, 23 right
  };
  static const float kTex[24][2] = {
      {0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1},
      {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1},
  };
  for (int v = 0; v < 24; ++v) {
    s->VertexNormal(v, kNormals[v][0], kNormals[v][1], kNormals[v][2]);
    s->VertexTexCoords(v, kTex[v][0], kTex[v][1], 0);
  }
  // The winding is per face as listed; for example, the top face is 14, 13, 9 and 10, 14, 9.
  static const int kTriangles[12][3] = {{0, 1, 2},    {0, 2, 3},    {6, 5, 4},    {7, 6, 4},
                                        {14, 13, 9},  {10, 14, 9},  {8, 12, 15},  {8, 15, 11},
                                        {22, 18, 19}, {23, 22, 19}, {16, 17, 21}, {16, 21, 20}};
  for (const auto& t : kTriangles) s->AddTriangle(t[0], t[1], t[2]);
  mesh->Update();
  return mesh;
}

Ref<TMesh> CreateSphere(int segments, TEntity* parent) {
  // segments counts rings from pole to pole, with twice as many slices around; 8 segments gives 16
  // slices of 22.5 degrees. Values outside 2 to 100 give Null before any mesh is made.
  if (segments < 2 || segments > 100) return nullptr;
  Ref<TMesh> mesh = NewMesh(parent, "CreateSphere");
  Ref<TSurface> ref = CreateSurface(mesh.get(), nullptr);
  TSurface* s = ref.get();
  const int slices = 2 * segments;
  const float du = 1.0f / float(slices), dv = 1.0f / float(segments), step = 360.0f / float(slices);
  // Starting at 90 degrees, -cos is 0 and sin is 1, so the seam lies on +z while u runs from 1
  // down to 0.
  float u = 1, angle = 90;
  // A point of the unit sphere at the ring `ring` steps down from the pole.
  auto ringPoint = [&](float a, int ring, float& x, float& y, float& z) {
    // step also equals 180 / segments, so ring m sits m × 180 / segments degrees from the north
    // pole, and ring segments would be the south pole.
    const float polar = step * float(ring);
    x = -FCos(a) * FSin(polar);
    y = FCos(polar);
    z = FSin(polar) * FSin(a);
  };
  // With 2 segments there is only the equator. Each slice gets its own two pole vertices, with u
  // at the slice's middle, and two triangles.
  if (segments == 2) {
    for (int k = 0; k < slices; ++k) {
      const int n = Vertex(s, 0, 1, 0, 0, 0, 0, u - du / 2, 0);
      const int south = Vertex(s, 0, -1, 0, 0, 0, 0, u - du / 2, 1);
      const int a = Vertex(s, -FCos(angle), 0, FSin(angle), 0, 0, 0, u, 0.5f);
      angle += step;
      if (angle >= 360) angle -= 360;
      u -= du;
      const int b = Vertex(s, -FCos(angle), 0, FSin(angle), 0, 0, 0, u, 0.5f);
      s->AddTriangle(n, a, b);
      s->AddTriangle(b, a, south);
    }
  } else {
    // Caps: each slice joins its own pole vertices to ring 1 and to ring segments - 1. That ring
    // is made by negating y, since cos(180 - p) is -cos p.
    for (int k = 0; k < slices; ++k) {
      const int n = Vertex(s, 0, 1, 0, 0, 0, 0, u - du / 2, 0);
      const int south = Vertex(s, 0, -1, 0, 0, 0, 0, u - du / 2, 1);
      float x, y, z;
      ringPoint(angle, 1, x, y, z);
      const int a = Vertex(s, x, y, z, 0, 0, 0, u, dv);
      const int a2 = Vertex(s, x, -y, z, 0, 0, 0, u, 1 - dv);
      angle += step;
      u -= du;
      ringPoint(angle, 1, x, y, z);
      const int b = Vertex(s, x, y, z, 0, 0, 0, u, dv);
      const int b2 = Vertex(s, x, -y, z, 0, 0, 0, u, 1 - dv);
      s->AddTriangle(n, a, b);
      s->AddTriangle(b2, a2, south);
    }
    // The band pass restarts at the seam; each slice has segments - 2 bands between consecutive
    // rings, and each band is two triangles.
    u = 1;
    angle = 90;
    for (int k = 0; k < slices; ++k) {
      float v = dv;
      for (int m = 1; m <= segments - 2; ++m) {
        const float a2 = angle + step;
        float x, y, z;
        ringPoint(angle, m, x, y, z);
        // Every band has four fresh vertices, none shared. With 8 segments that gives 16 × 6 × 4 =
        // 384 band vertices, plus 16 × 6 = 96 cap vertices.
        const int p = Vertex(s, x, y, z, 0, 0, 0, u, v);
        ringPoint(angle, m + 1, x, y, z);
        const int q = Vertex(s, x, y, z, 0, 0, 0, u, v + dv);
        ringPoint(a2, m, x, y, z);
        const int r = Vertex(s, x, y, z, 0, 0, 0, u - du, v);
        ringPoint(a2, m + 1, x, y, z);
        const int t = Vertex(s, x, y, z, 0, 0, 0, u - du, v + dv);
        s->AddTriangle(r, p, q);
        s->AddTriangle(t, r, q);
        v += dv;
      }
      u -= du;
      angle += step;
    }
  }
  // Built at radius 1: halved, each normal along its position.
  const int count = s->CountVertices();
  // The count covers the vertices of either branch, so poles, equator and bands all get their
  // final positions and normals here.
  for (int i = 0; i < count; ++i) {
    const Vec3f p = s->Position(i) * 0.5f;
    Ref<TVec3> position = New<TVec3>(p);
    Ref<TVec3> normal = New<TVec3>(p.Normalized());
    s->SetVertexPosition(i, position.get());
    s->SetVertexNormal(i, normal.get());
  }
  mesh->Update();
  return mesh;
}

Ref<TMesh> CreateCylinder(int segments, int solid, TEntity* parent) {
  // Height 1 and radius 0.5, centred at the origin; segment counts outside 3 to
  // kMaxCylinderSegments give Null.
  if (segments < 3 || segments > kMaxCylinderSegments) return nullptr;
  Ref<TMesh> mesh = NewMesh(parent, "CreateCylinder");
  // The side surface is made first, so it is surface 0 whether or not caps follow.
  Ref<TSurface> side = CreateSurface(mesh.get(), nullptr);
  const float step = 360.0f / float(segments);
  auto px = [](float a) { return -FCos(a) * 0.5f; };
  auto pz = [](float a) { return FSin(a) * 0.5f; };

  // Only solid == 1 adds caps: fans of segments - 2 triangles from the vertex at 90 degrees, with
  // the bottom wound the other way. Their texture coordinates map x and z from -0.5..0.5 into
  // 0..1.
  if (solid == 1) {
    Ref<TSurface> caps = CreateSurface(mesh.get(), nullptr);
    TSurface* c = caps.get();
    auto top = [&](float a) { return Vertex(c, px(a), 0.5f, pz(a), 0, 1, 0, px(a) / 2 + 0.5f, pz(a) / 2 + 0.5f); };
    auto bottom = [&](float a) {
      return Vertex(c, px(a), -0.5f, pz(a), 0, -1, 0, px(a) / 2 + 0.5f, pz(a) / 2 + 0.5f);
    };
    float angle = 90;
    const int t0 = top(angle), b0 = bottom(angle);
    angle += step;
    int tprev = top(angle), bprev = bottom(angle);
    for (int i = 1; i <= segments - 2; ++i) {
      angle += step;
      const int tnew = top(angle), bnew = bottom(angle);
      c->AddTriangle(t0, tprev, tnew);
      c->AddTriangle(bnew, bprev, b0);
      tprev = tnew;
      bprev = bnew;
    }
  }

  TSurface* s = side.get();
  // Read from the surface, so the indices stay right whatever it already holds.
  const int ring0 = s->CountVertices();
  for (float h : {0.5f, -0.5f}) {
    // Each ring has segments + 1 vertices; the last repeats the first position at u 0, so the
    // texture seam has its own vertices.
    for (int k = 0; k <= segments; ++k) {
      const float a = 90 + step * float(k);
      Vertex(s, px(a), h, pz(a), px(a), 0, pz(a), 1 - float(k) / float(segments), h > 0 ? 0.0f : 1.0f);
    }
  }
  // With 6 segments, the top ring is 0 to 6 and the bottom ring starts at bottom0 = 7.
  const int bottom0 = ring0 + segments + 1;
  for (int l = 1; l <= segments; ++l) {
    s->AddTriangle(ring0 + l, ring0 + l - 1, bottom0 + l - 1);
    s->AddTriangle(bottom0 + l, ring0 + l, bottom0 + l - 1);
  }
  mesh->Update();
  return mesh;
}

Ref<TMesh> CreateCone(int segments, int solid, TEntity* parent) {
  // The apex is at y 1 and the base circle, of radius 1, at y -1; segment counts outside 3 to 100
  // give Null.
  if (segments < 3 || segments > 100) return nullptr;
  Ref<TMesh> mesh = NewMesh(parent, "CreateCone");
  Ref<TSurface> side = CreateSurface(mesh.get(), nullptr);
  Ref<TSurface> caps = solid == 1 ? CreateSurface(mesh.get(), nullptr) : nullptr;
  TSurface* s = side.get();
  TSurface* c = caps.get();
  const float step = 360.0f / float(segments), du = 1.0f / float(segments);
  float u = 1, angle = 90;
  auto capVertex = [&](float a, float ny) {
    const float x = -FCos(a), z = FSin(a);
    return Vertex(c, x, -1, z, 0, ny, 0, x / 2 + 0.5f, z / 2 + 0.5f);
  };

  // Each side triangle gets its own apex vertex, with u at the middle of its slice, as the sphere
  // does at its poles.
  const int a0 = Vertex(s, 0, 1, 0, 0, 0, 0, u - du / 2, 0);
  const int e = Vertex(s, -FCos(angle), -1, FSin(angle), 0, 0, 0, u, 1);
  const int c0 = c ? capVertex(angle, 0) : -1;
  angle += step;
  int m = Vertex(s, -FCos(angle), -1, FSin(angle), 0, 0, 0, u - du, 1);
  int cprev = c ? capVertex(angle, 0) : -1;
  s->AddTriangle(m, a0, e);
  // One triangle before the loop plus segments - 1 inside it; with 4 segments, four side triangles
  // cover the four slices.
  for (int i = 1; i <= segments - 1; ++i) {
    u -= du;
    const int p = Vertex(s, 0, 1, 0, 0, 0, 0, u - du / 2, 0);
    angle += step;
    const float x = -FCos(angle), z = FSin(angle);
    const int w = Vertex(s, x, -1, z, x, 0, z, u - du, 1);
    if (c) {
      const int cnew = capVertex(angle, -1);
      // Every cap triangle fans from c0, the cap vertex at the starting angle.
      c->AddTriangle(cnew, cprev, c0);
      if (i < segments - 1) cprev = cnew;
    }
    s->AddTriangle(w, p, m);
    m = w;
  }
  mesh->UpdateNormals(1);
  mesh->Update();
  return mesh;
}

}  // namespace gh
