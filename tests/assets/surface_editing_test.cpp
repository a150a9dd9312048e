// Building and editing surfaces vertex by vertex: lazy arrays and their defaults, the
// box, welding, appending surfaces, indices of every width, painting, and script
// indices out of range.
#include <cmath>

#include "tests/assets/assets_fixtures.h"

namespace gh::test {
namespace {

using SurfaceEditing = AssetsTest;

// With AddVertex2's arguments read as position, normal, two texture-coordinate pairs and RGBA
// bytes, only the position array exists after a vertex whose other values are all defaults, and
// the returned value is the new vertex's index.
TEST_F(SurfaceEditing, ArraysAppearAtTheirFirstValueThatIsNotTheDefault) {
  Ref<TSurface> s = New<TSurface>();
  EXPECT_EQ(s->AddVertex2(1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255), 0);
  EXPECT_TRUE(s->vertexarray);
  EXPECT_FALSE(s->normalarray || s->texcoordarray[0] || s->texcoordarray[1] || s->colorarray);
  // One point gives a box whose minimum, maximum and centre are that point, with zero radius.
  AABBf box = s->aabb->Value();
  EXPECT_EQ(box.MinExtent(), V(1, 2, 3));
  EXPECT_EQ(box.MaxExtent(), V(1, 2, 3));
  EXPECT_EQ(box.Center(), V(1, 2, 3));
  EXPECT_EQ(box.radius, 0);

  s->AddVertex2(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  s->AddVertex2(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  // Vertex 3 is the first with a non-default normal, first UV pair and colour, so those three
  // arrays appear now; its second UV pair is (0, 0), so that array stays absent.
  EXPECT_EQ(s->AddVertex2(0, 0, 0, 0, 0, 1, 0.5f, 0.25f, 0, 0, 255, 0, 0, 255), 3);
  ASSERT_TRUE(s->normalarray && s->texcoordarray[0] && s->colorarray);
  EXPECT_FALSE(s->texcoordarray[1]);
  // The vertices added before the arrays existed read back the defaults: zero normal, zero UV and
  // white, each colour byte 255 reading as 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s->GetVertexNormal(i)->Value(), V(0, 0, 0));
    EXPECT_EQ(s->GetVertexTexCoords(i, 0)->Value(), (Vec2f{0, 0}));
    EXPECT_EQ(s->GetVertexColor(i)->Value(), (Vec4f{1, 1, 1, 1}));
  }
  EXPECT_EQ(s->GetVertexNormal(3)->Value(), V(0, 0, 1));
  // The bytes 255, 0, 0, 255 read back as 1, 0, 0, 1.
  EXPECT_EQ(s->GetVertexColor(3)->Value(), (Vec4f{1, 0, 0, 1}));
  EXPECT_EQ(s->VertexU(3, 0), 0.5f);
  EXPECT_EQ(s->VertexV(3, 0), 0.25f);
  EXPECT_EQ(s->Check(), 1);
  // The box grew to the origin; moving a vertex inward does not shrink it again.
  s->SetVertexPosition(0, New<TVec3>(V(0.5f, 0.5f, 0.5f)).get());
  EXPECT_EQ(s->aabb->Value().MaxExtent(), V(1, 2, 3));
}

// One position triple and no indices make a single vertex with no other arrays, so every getter
// below reads a default.
TEST_F(SurfaceEditing, MissingArraysReadTheirDefaults) {
  Ref<TSurface> s = MakeSurface({1, 2, 3}, {});
  EXPECT_EQ(s->GetVertexColor(0)->Value(), (Vec4f{1, 1, 1, 1}));
  EXPECT_EQ(s->VertexRed(0), 255);
  EXPECT_EQ(s->VertexAlpha(0), 255);
  EXPECT_EQ(s->GetVertexTangent(0)->Value(), V(0, 0, 0));
  EXPECT_EQ(s->GetVertexBinormal(0)->Value(), V(0, 0, 0));
  EXPECT_EQ(s->VertexNX(0), 0);
  EXPECT_EQ(s->VertexU(0, 1), 0);
  // Writing a default value makes no array.
  s->SetVertexColor(0, 255, 255, 255, 255);
  s->SetVertexNormal(0, New<TVec3>().get());
  // Setting the second UV pair of vertex 0 to (0, 0) writes its default value.
  s->VertexTexCoords(0, 0, 0, 1);
  EXPECT_FALSE(s->colorarray || s->normalarray || s->texcoordarray[1]);
  // Colour channels keep their low 8 bits.
  s->SetVertexColor(0, 256 + 10, 20, 30, 40);
  EXPECT_EQ(s->VertexRed(0), 10);
}

// FindVertex returns the index of an earlier vertex whose every value matches, or appends a new
// one and returns its index.
TEST_F(SurfaceEditing, FindVertexWeldsOnlyExactlyEqualVertices) {
  Ref<TSurface> s = New<TSurface>();
  const int a = s->FindVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.25f, 10, 20, 30, 40);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(s->VertexU(0, 1), 0.25f);
  EXPECT_EQ(s->VertexGreen(0), 20);
  EXPECT_EQ(s->FindVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.25f, 10, 20, 30, 40), 0);
  EXPECT_EQ(s->CountVertices(), 1);
  // 0 and -0 are equal; the smallest change of any value is another vertex.
  s->FindVertex(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  // Index 1 is the all-zero vertex added just above, so no vertex is appended.
  EXPECT_EQ(s->FindVertex(-0.0f, 0, 0, 0, 0, -0.0f, 0, 0, 0, 0, 255, 255, 255, 255), 1);
  // nextafter gives the next float above 1.0, so this vertex differs from vertex 0 only in that
  // last bit and becomes vertex 2; an alpha of 41 instead of 40 then gives vertex 3.
  EXPECT_EQ(s->FindVertex(std::nextafter(1.0f, 2.0f), 2, 3, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.25f, 10, 20, 30, 40), 2);
  EXPECT_EQ(s->FindVertex(1, 2, 3, 0, 1, 0, 0.5f, 0.5f, 0.25f, 0.25f, 10, 20, 30, 41), 3);
}

// AddTriangle returns the triangle's number and AddIndice the index's position: after two
// triangles that position is 6.
TEST_F(SurfaceEditing, IndicesAppendAtTheArraysWidthAndWidenWhenNeeded) {
  Ref<TSurface> s = New<TSurface>();
  EXPECT_EQ(s->AddTriangle(0, 1, 2), 0);
  ASSERT_TRUE(s->indicearray);
  EXPECT_EQ(s->indicearray->type_, kGLUnsignedShort);
  EXPECT_EQ(s->indicearray->mode, s->Mode);
  // 65535 is still the largest unsigned short, so no widening yet; 70000 forces 32-bit indices, 4
  // bytes each, and the earlier values read back unchanged.
  EXPECT_EQ(s->AddTriangle(2, 1, 65535), 1);
  EXPECT_EQ(s->indicearray->type_, kGLUnsignedShort);
  EXPECT_EQ(s->AddIndice(70000), 6);
  EXPECT_EQ(s->indicearray->type_, kGLUnsignedInt);
  EXPECT_EQ(s->IndiceSize(), 4);
  EXPECT_EQ(s->TriangleVertex(1, 2), 65535);
  EXPECT_EQ(s->IndiceVertex(6), 70000);
  EXPECT_EQ(s->CountTriangles(), 2);

  // An 8-bit array from a model file keeps its width until a value needs more.
  Ref<TSurface> m = New<TSurface>();
  // A byte-wide array holds 0, 1, 255 in 3 bytes; 256 does not fit a byte, so the array widens to
  // 16 bits.
  m->indicearray = CreateElementArray(kGLTriangles, kGLUnsignedByte);
  m->AddTriangle(0, 1, 255);
  EXPECT_EQ(m->indicearray->type_, kGLUnsignedByte);
  EXPECT_EQ(m->indicearray->data->Size(), 3);
  m->AddTriangle(256, 0, 1);
  EXPECT_EQ(m->indicearray->type_, kGLUnsignedShort);
  EXPECT_EQ(m->TriangleVertex(0, 2), 255);
  EXPECT_EQ(m->TriangleVertex(1, 0), 256);
}

// Three vertices and one triangle; -1, 3 (one past the last vertex) and 2^30 all fall outside, so
// each getter reads a default and each setter is checked below to have left the surface unchanged.
TEST_F(SurfaceEditing, ScriptIndicesOutOfRangeReadDefaultsAndWriteNothing) {
  Ref<TSurface> s = MakeSurface({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2});
  s->SetVertexColor(0, 1, 2, 3, 4);
  s->SetVertexNormal(0, New<TVec3>(V(0, 1, 0)).get());
  const Ref<TVec3> v = New<TVec3>(V(9, 9, 9));
  const Ref<TVec2> uv = New<TVec2>(Vec2f{9, 9});
  for (int i : {-1, 3, 1 << 30}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s->GetVertexPosition(i)->Value(), V(0, 0, 0));
    EXPECT_EQ(s->GetVertexNormal(i)->Value(), V(0, 0, 0));
    EXPECT_EQ(s->GetVertexColor(i)->Value(), (Vec4f{1, 1, 1, 1}));
    EXPECT_EQ(s->VertexX(i), 0);
    EXPECT_EQ(s->VertexU(i, 0), 0);
    s->SetVertexPosition(i, v.get());
    s->SetVertexNormal(i, v.get());
    s->SetVertexTangent(i, v.get());
    s->SetVertexTexCoords(i, uv.get(), 0);
    s->SetVertexColor(i, 0, 0, 0, 0);
    s->VertexPosition(i, 9, 9, 9);
  }
  // Only triangle 0 exists and corners run from 0 to 2, so each pair here reads 0, as does index
  // position 3 after the three indices.
  for (auto [triangle, corner] : std::initializer_list<std::pair<int, int>>{{-1, 0}, {1, 0}, {0, 3}, {0, -1}})
    EXPECT_EQ(s->TriangleVertex(triangle, corner), 0);
  EXPECT_EQ(s->IndiceVertex(3), 0);
  EXPECT_EQ(s->CountVertices(), 3);
  EXPECT_FALSE(s->tangentarray || s->texcoordarray[0]);
  // The box still ends at the third vertex, (7, 8, 9), so no out-of-range position was written
  // into it.
  EXPECT_EQ(s->aabb->Value().MaxExtent(), V(7, 8, 9));
  EXPECT_EQ(s->GetVertexPosition(2)->Value(), V(7, 8, 9));
  // Negative vertex numbers are refused; large ones are kept, but the surface is then
  // neither drawn nor given a collision (one warning).
  EXPECT_EQ(s->AddTriangle(0, -1, 2), -1);
  // The refused calls added nothing: the count stays at the first triangle's 3.
  EXPECT_EQ(s->AddIndice(-5), -1);
  EXPECT_EQ(s->CountIndices(), 3);
  EXPECT_TRUE(s->Sound());
  // The capture starts before the bad triangle, so every warning from the checks below is counted.
  LogCapture log;
  // Index 3 points past the three vertices, which makes Check return 0 and the collision, shape
  // and draw paths each skip the surface.
  s->AddTriangle(0, 1, 3);
  EXPECT_EQ(s->Check(), 0);
  s->UpdateCollision();
  EXPECT_EQ(s->newtonCollision, nullptr);
  EXPECT_FALSE(s->ToShape(nullptr));
  s->DrawMid();  // skipped before any GL call
  EXPECT_EQ(log.Count("Warning: Surface skipped"), 1);
}

TEST_F(SurfaceEditing, BoneArraysGrowWithTheVertices) {
  Ref<TSurface> s = MakeSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  // Bone index and weight arrays filled for 3 vertices; a fourth vertex must extend them both.
  s->MakeArray(kRecordBoneIndices, 3)->Fill();
  s->MakeArray(kRecordBoneWeights, 3)->Fill();
  s->AddVertex2(0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  // 16 values for 4 vertices: four per vertex.
  EXPECT_EQ(s->boneindicearray->data->Size(), 16);
  EXPECT_EQ(s->boneweightarray->data->PeekInt(12), 0);  // new vertices get zeros
  EXPECT_EQ(s->Check(), 1);

  // Appending into a skinned surface and cutting into one keep them whole too.
  Ref<TSurface> into = MakeSurface({5, 5, 5}, {});
  into->MakeArray(kRecordBoneIndices, 1);
  // Add returns 1 when it appends; both Slice outputs go to the same surface, whose bone indices
  // must still number four per vertex.
  EXPECT_EQ(s->Add(into.get(), nullptr), 1);
  Ref<TPlane> plane = New<TPlane>(Planef{1, 0, 0, -0.5f});
  s->Slice(plane.get(), into.get(), into.get(), 0);
  EXPECT_EQ(into->boneindicearray->data->Size(), int64_t(into->CountVertices()) * 4);
  EXPECT_EQ(into->Check(), 1);
}

TEST_F(SurfaceEditing, AddAppendsUnderATransformAndRefusesPast65535Vertices) {
  Ref<TSurface> source = MakeSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  source->SetVertexNormal(0, New<TVec3>(V(0, 0, 1)).get());
  source->SetVertexTangent(1, New<TVec3>(V(1, 0, 0)).get());
  Ref<TSurface> target = MakeSurface({9, 9, 9}, {0, 0, 0});
  Ref<TMat4> move = New<TMat4>(Mat4f::FromTranslation(V(10, 0, 0)));
  // Target already holds one vertex, so source vertex 1, (1, 0, 0), lands at index 2 moved by 10
  // along x, and source triangle 0, 1, 2 becomes 1, 2, 3.
  EXPECT_EQ(source->Add(target.get(), move.get()), 1);
  EXPECT_EQ(target->CountVertices(), 4);
  EXPECT_EQ(target->GetVertexPosition(2)->Value(), V(11, 0, 0));
  EXPECT_EQ(target->GetVertexNormal(1)->Value(), V(0, 0, 1));  // translation leaves normals
  EXPECT_EQ(target->GetVertexTangent(2)->Value(), V(1, 0, 0));
  // The target's own vertex gets the zero tangent when the tangent array is made for it.
  EXPECT_EQ(target->GetVertexTangent(0)->Value(), V(0, 0, 0));
  EXPECT_EQ(target->CountTriangles(), 2);
  EXPECT_EQ(target->TriangleVertex(1, 0), 1);
  EXPECT_EQ(target->TriangleVertex(1, 2), 3);
  EXPECT_EQ(target->Check(), 1);

  Ref<TSurface> big = New<TSurface>(), other = New<TSurface>();
  // 40000 + 30000 = 70000 vertices would exceed 65535, so Add returns 0 and the target keeps its
  // 30000.
  for (int i = 0; i < 40000; ++i) big->AddVertex2(float(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  for (int i = 0; i < 30000; ++i) other->AddVertex2(float(i), 1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  EXPECT_EQ(big->Add(other.get(), nullptr), 0);
  EXPECT_EQ(other->CountVertices(), 30000);
}

TEST_F(SurfaceEditing, PaintingKeepsTheFirstNameAndClearKeepsTheMaterial) {
  Ref<TSurface> s = MakeSquare();
  Ref<TMaterial> first = New<TMaterial>(), second = New<TMaterial>();
  first->reference = New<TMaterialReference>();
  first->reference->name = "first.mat";
  second->reference = New<TMaterialReference>();
  second->reference->name = "second.mat";
  // Painting with null on an unpainted surface sets no name; after two materials, the first
  // material's name stays preferred even once the paint is cleared again.
  s->Paint(nullptr);
  EXPECT_EQ(s->preferredMaterialName, "");
  s->Paint(first.get());
  s->Paint(second.get());
  s->Paint(nullptr);
  EXPECT_EQ(s->preferredMaterialName, "first.mat");
  s->Paint(second.get());
  // Clear drops the vertices, triangles and both arrays but keeps the painted material.
  s->Clear();
  EXPECT_EQ(s->material.get(), second.get());
  EXPECT_EQ(s->CountVertices(), 0);
  EXPECT_EQ(s->CountTriangles(), 0);
  EXPECT_FALSE(s->vertexarray || s->indicearray);

  // Positions of two components: 8 bytes per vertex.
  Ref<TSurface> flat = New<TSurface>();
  flat->vertexarray = CreateVertexArray(kGLVertexArray, kGLFloat, 2, 0, 0);
  // 24 bytes at 8 per vertex count as 3 vertices.
  flat->vertexarray->data->Resize(24);
  EXPECT_EQ(flat->CountVertices(), 3);
}

}  // namespace
}  // namespace gh::test
