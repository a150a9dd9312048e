// TSurface editing: appending vertices and indices, appending one surface to another,
// and reading and writing single attributes of single vertices.
#include <cmath>
#include <cstring>

#include "assets/surface.h"
#include "math/space_transform.h"
#include "platform/engine_error.h"

namespace gh {

namespace {

// Equal as floats: 0 and -0 match, NaN matches nothing.
bool Same(float a, float b) { return a == b; }

}  // namespace

// ---- Reading and writing attribute elements --------------------------------------------

float TSurface::Component(const TVertexArray* array, int i, int c) {
  // Returns 0 when the array is missing or c is past its width. Elements are 4-byte floats, so
  // component c of vertex i starts at byte (i * coordinates + c) * 4; for vertex 2, component 1 of
  // a 3-wide array, that is byte 28.
  if (!array || c >= array->coordinates) return 0.0f;
  const int64_t at = (int64_t(i) * array->coordinates + c) * 4;
  // A read past the stored bytes also gives 0, so an array shorter than the vertex count reads as
  // the default there.
  if (at + 4 > array->data->Size()) return 0.0f;
  float f;
  // The four bytes are copied into a float rather than read through a cast pointer into the byte
  // buffer.
  std::memcpy(&f, array->data->Buf() + at, 4);
  return f;
}

// Colours are four bytes per vertex in red, green, blue, alpha order. With no colour array, or a
// vertex number out of range, every channel reads 255, which is opaque white.
int TSurface::ColorByte(int i, int channel) {
  if (!colorarray || !HasVertex(i)) return 255;
  const int64_t at = int64_t(i) * 4 + channel;
  // Vertex 3, channel 2 (blue) is byte 14.
  return at < colorarray->data->Size() ? colorarray->data->Buf()[at] : 255;
}

// Writes up to count floats into one attribute of vertex i and returns whether anything was
// written. With release set, the array is unlocked before the write.
bool TSurface::WriteFloats(int flag, int i, const float* values, int count, bool release) {
  if (!HasVertex(i)) return false;
  Ref<TVertexArray>& slot = ArrayFor(flag);
  if (!slot) {
    // A missing array already reads as zeros through Component, so an all-zero write creates
    // nothing.
    bool allZero = true;
    for (int c = 0; c < count; ++c) allZero = allZero && values[c] == 0.0f;
    if (allZero) return false;
    // The new array is sized to every vertex, so vertex i, already checked to be in range, falls
    // inside it.
    MakeArray(flag, CountVertices());
  }
  TVertexArray* array = slot.get();
  if (release) array->Unlock();
  // No more than the array's width is written: a 2-wide array takes only the first two of three
  // values.
  const int n = count < array->coordinates ? count : array->coordinates;
  const int64_t at = int64_t(i) * array->coordinates * 4;
  if (at + int64_t(n) * 4 > array->data->Size()) return false;  // an array shorter than the vertices
  std::memcpy(array->data->Buf() + at, values, size_t(n) * 4);
  return true;
}

// Works like WriteFloats for the four colour bytes. Only the low 8 bits of each channel are kept,
// so 256 stores 0 and -1 stores 255.
void TSurface::WriteColor(int i, int r, int g, int b, int a, bool release) {
  if (!HasVertex(i)) return;
  if (!colorarray) {
    // A missing colour array reads as opaque white, so writing white creates nothing.
    if (r == 255 && g == 255 && b == 255 && a == 255) return;
    MakeArray(kRecordColors, CountVertices());
  }
  if (release) colorarray->Unlock();
  const int64_t at = int64_t(i) * 4;
  if (at + 4 > colorarray->data->Size()) return;
  unsigned char* p = colorarray->data->Buf() + at;
  p[0] = static_cast<unsigned char>(r & 255);
  p[1] = static_cast<unsigned char>(g & 255);
  p[2] = static_cast<unsigned char>(b & 255);
  p[3] = static_cast<unsigned char>(a & 255);
}

// ---- Adding vertices ----------------------------------------------------------------------

int TSurface::AddVertex2(float x, float y, float z, float nx, float ny, float nz, float s0, float t0, float s1,
                         float t1, int r, int g, int b, int a) {
  // Returns the new vertex's number, which is the vertex count before the call.
  GeometryChanged();
  // The first vertex creates an empty position array.
  if (!vertexarray) MakeArray(kRecordPositions, 0);
  const int w = Vertices();

  // Every attribute array that exists grows to w + 1 elements, which keeps it in step with the
  // positions.
  GrowArray(vertexarray.get(), w + 1);
  float* p = reinterpret_cast<float*>(vertexarray->data->Buf()) + int64_t(w) * vertexarray->coordinates;
  p[0] = x;
  p[1] = y;
  // A 2-coordinate position array drops z.
  if (vertexarray->coordinates > 2) p[2] = z;

  // An attribute array grows when it exists or the value is not its default.
  auto floats = [&](Ref<TVertexArray>& slot, int flag, int count, const float* values) {
    if (!slot) {
      bool nonDefault = false;
      for (int c = 0; c < count; ++c) nonDefault = nonDefault || values[c] != 0.0f;
      if (!nonDefault) return;
      // A new array is made for the w earlier vertices and then grows by one below, so those
      // vertices read back as zeros.
      MakeArray(flag, w);
    }
    TVertexArray* array = slot.get();
    const int size = array->ElementSize();
    GrowArray(array, w + 1);
    unsigned char* at = array->data->Buf() + int64_t(w) * size;
    // A narrower array takes only its leading components.
    if (array->coordinates >= count)
      std::memcpy(at, values, size_t(count) * 4);  // the usual layout
    else
      std::memcpy(at, values, size_t(array->coordinates) * 4);
  };
  const float normal[3] = {nx, ny, nz}, tex0[2] = {s0, t0}, tex1[2] = {s1, t1};
  floats(normalarray, kRecordNormals, 3, normal);
  floats(texcoordarray[0], kRecordTexCoords0, 2, tex0);
  floats(texcoordarray[1], kRecordTexCoords1, 2, tex1);

  // Colours default to 255 per channel rather than 0, so an all-white vertex creates no colour
  // array; when one is made here, it already holds w + 1 vertices.
  if (colorarray || r != 255 || g != 255 || b != 255 || a != 255) {
    if (colorarray)
      GrowArray(colorarray.get(), w + 1);
    else
      MakeArray(kRecordColors, w + 1);
    unsigned char* c = colorarray->data->Buf() + int64_t(w) * 4;
    c[0] = static_cast<unsigned char>(r & 255);
    c[1] = static_cast<unsigned char>(g & 255);
    c[2] = static_cast<unsigned char>(b & 255);
    c[3] = static_cast<unsigned char>(a & 255);
  }
  // Tangents and binormals get zeros; bone arrays grow with zeros too, so skinned
  // draws never read past them.
  for (TVertexArray* grown : {tangentarray.get(), binormalarray.get(), boneindicearray.get(), boneweightarray.get()})
    if (grown) GrowArray(grown, w + 1);

  // On the first vertex the box collapses onto that point with zero size; after that it only grows
  // when a point lies outside it.
  TAABB& box = *aabb;
  if (w == 0) {
    box.x0 = box.x1 = box.cx = x;
    box.y0 = box.y1 = box.cy = y;
    box.z0 = box.z1 = box.cz = z;
    box.w = box.h = box.d = box.radius = 0;
  } else if (!(x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1 && z >= box.z0 && z <= box.z1)) {
    // Outside the closed box (or not a number): it grows to hold the point.
    AABBf grown = box.Value();
    grown.Extend(Vec3f{x, y, z});
    grown.Update();
    box.Set(grown);
  }
  return w;
}

// A missing normal or texture set becomes zeros and the colour is white, so only the position is
// required; a nil position raises a script error.
int TSurface::lua_AddVertex(TVec3* position, TVec3* normal, TVec2* texcoords0, TVec2* texcoords1) {
  if (!position) throw ScriptError("AddVertex: the position is nil");
  const Vec3f n = normal ? normal->Value() : Vec3f{};
  const Vec2f t0 = texcoords0 ? texcoords0->Value() : Vec2f{};
  const Vec2f t1 = texcoords1 ? texcoords1->Value() : Vec2f{};
  return AddVertex2(position->x, position->y, position->z, n.x, n.y, n.z, t0.x, t0.y, t1.x, t1.y, 255, 255, 255, 255);
}

// Each non-null pointer must hold 3 floats for position and normal and 2 for each texture set. The
// single zeros array of 3 serves as the default for all three.
int TSurface::AddVertex(const float* position, const float* normal, const float* texcoords0,
                        const float* texcoords1) {
  if (!position) throw ScriptError("AddVertex: the position is null");
  static const float zeros[3] = {0, 0, 0};
  const float* n = normal ? normal : zeros;
  const float* t0 = texcoords0 ? texcoords0 : zeros;
  const float* t1 = texcoords1 ? texcoords1 : zeros;
  return AddVertex2(position[0], position[1], position[2], n[0], n[1], n[2], t0[0], t0[1], t1[0], t1[1], 255, 255,
                    255, 255);
}

// Returns the first vertex equal to the given values in every attribute, comparing against what a
// missing array reads as; otherwise appends one. With no colour array, r = g = b = a = 255 matches
// any vertex whose other values match.
int TSurface::FindVertex(float x, float y, float z, float nx, float ny, float nz, float s0, float t0, float s1,
                         float t1, int r, int g, int b, int a) {
  const int n = CountVertices();
  for (int i = 0; i < n; ++i) {
    const Vec3f p = Position(i);
    // A NaN coordinate never compares equal, so such a vertex is always appended.
    if (!Same(p.x, x) || !Same(p.y, y) || !Same(p.z, z)) continue;
    if (!Same(Component(normalarray.get(), i, 0), nx) || !Same(Component(normalarray.get(), i, 1), ny) ||
        !Same(Component(normalarray.get(), i, 2), nz))
      continue;
    if (!Same(Component(texcoordarray[0].get(), i, 0), s0) || !Same(Component(texcoordarray[0].get(), i, 1), t0) ||
        !Same(Component(texcoordarray[1].get(), i, 0), s1) || !Same(Component(texcoordarray[1].get(), i, 1), t1))
      continue;
    if (ColorByte(i, 0) != r || ColorByte(i, 1) != g || ColorByte(i, 2) != b || ColorByte(i, 3) != a) continue;
    return i;
  }
  // Set 1 is passed as zeros and the colour as white, then both are written separately;
  // WriteFloats and WriteColor create those arrays only for values that are not defaults.
  const int v = AddVertex2(x, y, z, nx, ny, nz, s0, t0, 0, 0, 255, 255, 255, 255);
  VertexTexCoords(v, s1, t1, 1);
  VertexColor(v, r, g, b, a);
  return v;
}

// Appends this surface's vertices and indices to target, transformed by matrix when given, and
// returns 1. It returns 0 and leaves target unchanged when target is null or the combined count
// exceeds 65535, the range of the unsigned-short index arrays AppendIndices creates; 40000 + 30000
// is refused.
int TSurface::Add(TSurface* target, TMat4* matrix) {
  if (!target) return 0;
  const int n = CountVertices(), h = target->CountVertices();
  if (int64_t(n) + h > 65535) return 0;
  target->Unlock();

  // A target that has vertices gets the union of both boxes; an empty target gets a new box copied
  // from this one.
  if (h > 0) {
    AABBf box = target->aabb->Value();
    box.Add(aabb->Value());
    box.Update();
    target->aabb->Set(box);
  } else {
    target->aabb = New<TAABB>(aabb->Value());
  }

  // Directions use the matrix with its translation zeroed and are then renormalised. With a scale
  // of 2, the normal (0,1,0) becomes (0,2,0) and then (0,1,0) again.
  Mat4f m, direction;
  if (matrix) {
    m = matrix->Value();
    direction = m;
    direction.tx = direction.ty = direction.tz = 0;
  }
  auto carryDirection = [&](Vec3f v) { return matrix ? direction.TimesVector(v).Normalized() : v; };
  // Read once, so the target gains binormal and tangent arrays only when this surface has them.
  const bool binormals = static_cast<bool>(binormalarray), tangents = static_cast<bool>(tangentarray);
  for (int i = 0; i < n; ++i) {
    Vec3f p = Position(i);
    Vec3f normal{Component(normalarray.get(), i, 0), Component(normalarray.get(), i, 1),
                 Component(normalarray.get(), i, 2)};
    const float s0 = Component(texcoordarray[0].get(), i, 0), t0 = Component(texcoordarray[0].get(), i, 1);
    const float s1 = Component(texcoordarray[1].get(), i, 0), t1 = Component(texcoordarray[1].get(), i, 1);
    // Missing attributes read their defaults (0, or 255 for colour channels) and are passed on as
    // such.
    const int r = ColorByte(i, 0), g = ColorByte(i, 1), b = ColorByte(i, 2), a = ColorByte(i, 3);
    Vec3f binormal, tangent;
    for (int c = 0; c < 3; ++c) {
      (&binormal.x)[c] = Component(binormalarray.get(), i, c);
      (&tangent.x)[c] = Component(tangentarray.get(), i, c);
    }
    if (matrix) p = m.TimesPoint(p);
    normal = carryDirection(normal);
    binormal = carryDirection(binormal);
    tangent = carryDirection(tangent);
    const int v = target->AddVertex2(p.x, p.y, p.z, normal.x, normal.y, normal.z, s0, t0, s1, t1, r, g, b, a);
    if (binormals) {
      // The target's array is sized to all its vertices, so vertices it held before read as zeros.
      if (!target->binormalarray) target->MakeArray(kRecordBinormals, target->CountVertices());
      target->WriteFloats(kRecordBinormals, v, &binormal.x, 3, true);
    }
    if (tangents) {
      if (!target->tangentarray) target->MakeArray(kRecordTangents, target->CountVertices());
      target->WriteFloats(kRecordTangents, v, &tangent.x, 3, true);
    }
  }
  const int64_t m0 = CountIndices();
  // Each index is offset by h, the target's vertex count before the append: index 5 here becomes
  // 105 in a target that held 100 vertices.
  for (int64_t k = 0; k < m0; ++k) target->AppendIndex(int64_t(h) + Index(k));
  return 1;
}

// ---- Indices ------------------------------------------------------------------------------

void TSurface::AppendIndex(int64_t index) {
  // The value is truncated to 32 bits.
  const uint32_t value = static_cast<uint32_t>(index);
  AppendIndices(&value, 1);
}

void TSurface::AppendIndices(const uint32_t* indices, int count) {
  // The first index creates the element array in the surface's Mode with unsigned-short indices.
  if (!indicearray) indicearray = CreateElementArray(Mode, kGLUnsignedShort);
  indicearray->Append(indices, count);
  GeometryChanged();
}

int TSurface::AddIndice(int index) {
  if (index < 0) return -1;  // no vertex has a negative number: nothing is written
  AppendIndex(index);
  // Returns the position of the index just added.
  return CountIndices() - 1;
}

int TSurface::AddTriangle(int i0, int i1, int i2) {
  // Any negative corner rejects the whole triangle, so no partial triangle is appended.
  if (i0 < 0 || i1 < 0 || i2 < 0) return -1;
  const uint32_t triangle[3] = {uint32_t(i0), uint32_t(i1), uint32_t(i2)};
  AppendIndices(triangle, 3);
  // Returns the new triangle's number: on a surface that held 4 triangles, 4.
  return CountTriangles() - 1;
}

int TSurface::CountIndices() {
  if (!indicearray) return 0;
  return indicearray->Count();
}

// Indices that do not form a whole triangle are not counted: 7 indices give 2 triangles.
int TSurface::CountTriangles() { return CountIndices() / 3; }

int TSurface::TriangleVertex(int triangle, int corner) {
  // An out-of-range triangle or corner reads as vertex 0, which cannot be told apart from a real
  // vertex 0.
  if (triangle < 0 || corner < 0 || corner > 2 || triangle >= CountTriangles()) return 0;
  // Corner c of triangle t is index 3t + c.
  return static_cast<int>(Index(int64_t(triangle) * 3 + corner));
}

int TSurface::IndiceVertex(int i) {
  if (i < 0 || i >= CountIndices()) return 0;
  return static_cast<int>(Index(i));
}

// ---- Single-vertex access -----------------------------------------------------------------

int TSurface::VertexPosition(int i, float x, float y, float z) {
  if (!HasVertex(i)) return 0;
  // The position array is unlocked before it is written.
  vertexarray->Unlock();
  float* p = reinterpret_cast<float*>(vertexarray->data->Buf()) + int64_t(i) * vertexarray->coordinates;
  p[0] = x;
  p[1] = y;
  if (vertexarray->coordinates > 2) p[2] = z;
  // A moved vertex marks the collision tree stale; RayCast and Extract rebuild it before they use
  // it.
  updateCollisionNeeded = 1;
  return 0;
}

int TSurface::VertexNormal(int i, float nx, float ny, float nz) {
  const float v[3] = {nx, ny, nz};
  WriteFloats(kRecordNormals, i, v, 3, true);
  return 0;
}

int TSurface::VertexTexCoords(int i, float u, float v, int set) {
  // Only texture sets 0 and 1 exist; a write to any other set is ignored.
  if (set != 0 && set != 1) return 0;
  const float uv[2] = {u, v};
  WriteFloats(set == 0 ? kRecordTexCoords0 : kRecordTexCoords1, i, uv, 2, true);
  return 0;
}

int TSurface::VertexColor(int i, int r, int g, int b, int a) {
  WriteColor(i, r, g, b, a, false);  // the colour buffer stays until the next Lock
  return 0;
}

// An out-of-range vertex gives the zero vector.
Ref<TVec3> TSurface::GetVertexPosition(int i) { return New<TVec3>(HasVertex(i) ? Position(i) : Vec3f{}); }

Ref<TVec3> TSurface::GetVertexNormal(int i) { return New<TVec3>(ReadVec3(normalarray.get(), i)); }

Ref<TVec3> TSurface::GetVertexBinormal(int i) { return New<TVec3>(ReadVec3(binormalarray.get(), i)); }

Ref<TVec3> TSurface::GetVertexTangent(int i) { return New<TVec3>(ReadVec3(tangentarray.get(), i)); }

Ref<TVec2> TSurface::GetVertexTexCoords(int i, int set) {
  return New<TVec2>(Vec2f{VertexU(i, set), VertexV(i, set)});
}

Ref<TVec4> TSurface::GetVertexColor(int i) {
  // Bytes become fractions: 128 reads as about 0.502 and 255 as 1.
  return New<TVec4>(Vec4f{float(VertexRed(i)) / 255.0f, float(VertexGreen(i)) / 255.0f, float(VertexBlue(i)) / 255.0f,
                          float(VertexAlpha(i)) / 255.0f});
}

// The box is also extended to hold the new point but never shrinks here, so moving a vertex inward
// leaves the box larger than the geometry.
int TSurface::SetVertexPosition(int i, TVec3* v) {
  if (!v || !HasVertex(i)) return 0;
  const Vec3f p = v->Value();
  VertexPosition(i, p.x, p.y, p.z);
  AABBf box = aabb->Value();
  box.Extend(p);
  box.Update();
  aabb->Set(box);
  return 0;
}

int TSurface::SetVertexNormal(int i, TVec3* v) {
  // x, y and z are read as three consecutive floats starting at v's x field.
  if (v) WriteFloats(kRecordNormals, i, &v->x, 3, true);
  return 0;
}

int TSurface::SetVertexBinormal(int i, TVec3* v) {
  if (v) WriteFloats(kRecordBinormals, i, &v->x, 3, true);
  return 0;
}

int TSurface::SetVertexTangent(int i, TVec3* v) {
  if (v) WriteFloats(kRecordTangents, i, &v->x, 3, true);
  return 0;
}

int TSurface::SetVertexTexCoords(int i, TVec2* v, int set) {
  if (v) VertexTexCoords(i, v->x, v->y, set);
  return 0;
}

int TSurface::SetVertexColor(int i, int r, int g, int b, int a) {
  WriteColor(i, r, g, b, a, true);
  return 0;
}

// A missing array gives zeros through Component; an out-of-range vertex gives the zero vector.
Vec3f TSurface::ReadVec3(const TVertexArray* array, int i) {
  if (!HasVertex(i)) return {};
  return {Component(array, i, 0), Component(array, i, 1), Component(array, i, 2)};
}

float TSurface::VertexX(int i) { return HasVertex(i) ? Position(i).x : 0.0f; }
float TSurface::VertexY(int i) { return HasVertex(i) ? Position(i).y : 0.0f; }
float TSurface::VertexZ(int i) { return HasVertex(i) ? Position(i).z : 0.0f; }
float TSurface::VertexNX(int i) { return ReadVec3(normalarray.get(), i).x; }
float TSurface::VertexNY(int i) { return ReadVec3(normalarray.get(), i).y; }
float TSurface::VertexNZ(int i) { return ReadVec3(normalarray.get(), i).z; }

// Any set other than 0 or 1, or an out-of-range vertex, reads 0.
float TSurface::VertexU(int i, int set) {
  if ((set != 0 && set != 1) || !HasVertex(i)) return 0.0f;
  return Component(texcoordarray[set].get(), i, 0);
}

float TSurface::VertexV(int i, int set) {
  if ((set != 0 && set != 1) || !HasVertex(i)) return 0.0f;
  return Component(texcoordarray[set].get(), i, 1);
}

int TSurface::VertexRed(int i) { return ColorByte(i, 0); }
int TSurface::VertexGreen(int i) { return ColorByte(i, 1); }
int TSurface::VertexBlue(int i) { return ColorByte(i, 2); }
int TSurface::VertexAlpha(int i) { return ColorByte(i, 3); }

}  // namespace gh
