#pragma once
// The surface commands: script globals over the TSurface operations, the surface the
// first argument. Vertex and triangle numbers out of range read the defaults and write
// nothing. Also the two body commands that are made from a surface's geometry.
#include "platform/object.h"

namespace gh {

class Object;
class TBody;
class TEntity;
class TMaterial;
class TMesh;
class TSurface;
class TVec2;
class TVec3;
class TVec4;

// One binary surface record from a stream or path into a new surface of mesh (of no
// mesh when mesh is Null); Null, with a warning, when it cannot be read.
Ref<TSurface> LoadSurface(Object* url, TMesh* mesh);
int CountVertices(TSurface* surface);
int CountTriangles(TSurface* surface);
int AddTriangle(TSurface* surface, int i0, int i1, int i2);
int TriangleVertex(TSurface* surface, int triangle, int corner);
int SetVertexPosition(TSurface* surface, int i, TVec3* v);
int SetVertexNormal(TSurface* surface, int i, TVec3* v);
int SetVertexTexCoords(TSurface* surface, int i, TVec2* v, int set);
// Each of x, y, z, w (red, green, blue, alpha as fractions) times 255, truncated.
int SetVertexColor(TSurface* surface, int i, TVec4* colour);
Ref<TVec3> GetVertexPosition(TSurface* surface, int i);
Ref<TVec3> GetVertexNormal(TSurface* surface, int i);
Ref<TVec2> GetVertexTexCoords(TSurface* surface, int i, int set);
Ref<TVec4> GetVertexColor(TSurface* surface, int i);
int PaintSurface(TSurface* surface, TMaterial* material);
TMaterial* GetSurfaceMaterial(TSurface* surface);

// A body of the surface's triangle tree (CreateBodyTree) or convex hull (CreateBodyHull)
// in the current world, attached to parent when given; Null when the surface gives no
// shape (no triangles; fewer than four points or no volume).
Ref<TBody> CreateBodyTree(TSurface* surface, TEntity* parent);
Ref<TBody> CreateBodyHull(TSurface* surface, TEntity* parent);

}  // namespace gh
