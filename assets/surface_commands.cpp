/*
 * Script-facing free functions over TSurface. Each one passes its surface argument through
 * Required, which throws a ScriptError naming the command when the argument is nil, and then
 * forwards to the matching member. SetVertexColor turns a 0..1 colour vector into bytes first. The
 * two body commands check the parent, build a shape from the surface and wrap it in a body placed
 * under that parent.
 */
#include "assets/surface_commands.h"

#include "assets/mesh.h"
#include "assets/surface.h"
#include "math/scalar.h"
#include "math/tvec.h"
#include "physics/body.h"
#include "physics/shape.h"
#include "scene/entity.h"

namespace gh {

namespace {

// The command name appears in the message, so a script sees which call got the bad argument.
TSurface& Required(TSurface* surface, const char* command) {
  if (!surface) throw ScriptError(std::string(command) + ": argument 1 is nil or not a TSurface.");
  return *surface;
}

// A Null shape gives a Null body without an error. Without a parent, the body is left unparented.
Ref<TBody> BodyOf(const Ref<TShape>& shape, TEntity* parent) {
  if (!shape) return nullptr;
  Ref<TBody> body = TBody::Create(shape.get());
  if (parent) body->SetParent(parent, 0);
  return body;
}

}  // namespace

Ref<TSurface> LoadSurface(Object* url, TMesh* mesh) { return TSurface::Load(url, mesh); }

int CountVertices(TSurface* surface) { return Required(surface, "CountVertices").CountVertices(); }

int CountTriangles(TSurface* surface) { return Required(surface, "CountTriangles").CountTriangles(); }

int AddTriangle(TSurface* surface, int i0, int i1, int i2) {
  return Required(surface, "AddTriangle").AddTriangle(i0, i1, i2);
}

int TriangleVertex(TSurface* surface, int triangle, int corner) {
  return Required(surface, "TriangleVertex").TriangleVertex(triangle, corner);
}

int SetVertexPosition(TSurface* surface, int i, TVec3* v) {
  return Required(surface, "SetVertexPosition").SetVertexPosition(i, v);
}

int SetVertexNormal(TSurface* surface, int i, TVec3* v) {
  return Required(surface, "SetVertexNormal").SetVertexNormal(i, v);
}

int SetVertexTexCoords(TSurface* surface, int i, TVec2* v, int set) {
  return Required(surface, "SetVertexTexCoords").SetVertexTexCoords(i, v, set);
}

// Each channel is scaled by 255 and truncated, so 0.5 becomes 127.5 and then 127. No clamping
// happens here. A nil colour returns 0 and changes nothing.
int SetVertexColor(TSurface* surface, int i, TVec4* colour) {
  TSurface& s = Required(surface, "SetVertexColor");
  if (!colour) return 0;
  return s.SetVertexColor(i, TruncToInt(colour->x * 255.0), TruncToInt(colour->y * 255.0),
                          TruncToInt(colour->z * 255.0), TruncToInt(colour->w * 255.0));
}

Ref<TVec3> GetVertexPosition(TSurface* surface, int i) {
  return Required(surface, "GetVertexPosition").GetVertexPosition(i);
}

Ref<TVec3> GetVertexNormal(TSurface* surface, int i) {
  return Required(surface, "GetVertexNormal").GetVertexNormal(i);
}

Ref<TVec2> GetVertexTexCoords(TSurface* surface, int i, int set) {
  return Required(surface, "GetVertexTexCoords").GetVertexTexCoords(i, set);
}

Ref<TVec4> GetVertexColor(TSurface* surface, int i) { return Required(surface, "GetVertexColor").GetVertexColor(i); }

int PaintSurface(TSurface* surface, TMaterial* material) { return Required(surface, "PaintSurface").Paint(material); }

TMaterial* GetSurfaceMaterial(TSurface* surface) { return Required(surface, "GetSurfaceMaterial").material.get(); }

// The parent is checked before the surface, so a dead parent is reported even when the surface is
// nil. The tree is built in the surface's own coordinates because no matrix is passed.
Ref<TBody> CreateBodyTree(TSurface* surface, TEntity* parent) {
  RequireLiveParent(parent, "CreateBodyTree");
  return BodyOf(Required(surface, "CreateBodyTree").ToShape(nullptr), parent);
}

// ToHull gives Null below 4 vertices or when the points make no hull. The result is then a Null
// body.
Ref<TBody> CreateBodyHull(TSurface* surface, TEntity* parent) {
  RequireLiveParent(parent, "CreateBodyHull");
  return BodyOf(Required(surface, "CreateBodyHull").ToHull(nullptr), parent);
}

}  // namespace gh
