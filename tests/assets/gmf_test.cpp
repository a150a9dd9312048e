// GMF files written by the tools' writer from the format load to the specified entity
// tree, and every damaged variant gives Null or checked geometry with its message.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "assets/gmf_file.h"
#include "assets/material.h"
#include "foundation/abstract_file_system.h"
#include "platform/worker_threads.h"
#include "scene/bone.h"
#include "tests/assets/gmf_fixtures.h"
#include "tools/surface_record_writer.h"

namespace gh::test {
namespace {

// TagName maps chunk ids 1 to 10 to fixed names in this order, and any other id, zero and
// negatives included, to "UNKNOWN " followed by the id.
TEST(GMFNodeTest, TagNames) {
  const char* names[] = {"FILE",        "NODE",       "MESH",          "BONE", "VERTEXARRAY",
                         "INDICEARRAY", "PROPERTIES", "ANIMATIONKEYS", "AABB", "SURFACE"};
  for (int id = 1; id <= 10; ++id) EXPECT_EQ(TGMFNode::TagName(id), names[id - 1]);
  EXPECT_EQ(TGMFNode::TagName(11), "UNKNOWN 11");
  EXPECT_EQ(TGMFNode::TagName(0), "UNKNOWN 0");
  EXPECT_EQ(TGMFNode::TagName(-7), "UNKNOWN -7");
}

// A plain node with only an id has nothing to write, so Write returns 0 and the stream stays
// empty.
TEST(GMFNodeTest, ThereIsNoWriterNodesWriteNothing) {
  Ref<TGMFNode> node = New<TGMFNode>();
  node->id = 3;
  Ref<TBankStream> out = TBankStream::Create(nullptr);
  EXPECT_EQ(node->Write(out.get()), 0);
  EXPECT_EQ(out->Size(), 0);
}

// StripTagPrefix splits on "::" and keeps the second piece, so "a::b::c" gives "b" and drops "c";
// a name without "::" comes back whole.
TEST(GMFNodeTest, StripTagPrefixKeepsTheSecondPiece) {
  EXPECT_EQ(StripTagPrefix("tag::Textures/Crate.PNG"), "Textures/Crate.PNG");
  EXPECT_EQ(StripTagPrefix("a::b::c"), "b");
  EXPECT_EQ(StripTagPrefix("plain.mat"), "plain.mat");
}

using GMFReadTest = GMFTest;

// With 0 as the second argument only the headers are built. FILE's data starts at 12, past its
// 12-byte header, and holds the 4-byte version. The first child's data starts at 12 + 4 + 12 = 28,
// past its own header.
TEST_F(GMFReadTest, TheFirstPassReadsHeadersOnlyAndSkipsData) {
  const std::string path = Write("m.gmf", GMFEveryChunkModel());
  Ref<TGMFNode> root = LoadGMFFile(path, 0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id, 1);
  EXPECT_EQ(root->size, 4);
  EXPECT_EQ(root->pos, 12);
  ASSERT_EQ(root->subnodes.size(), 2u);
  EXPECT_EQ(root->subnodes[0]->id, 3);
  EXPECT_EQ(root->subnodes[0]->pos, 12 + 4 + 12);
  EXPECT_EQ(root->subnodes[0]->subnodes.size(), 3u);
  EXPECT_EQ(root->subnodes[1]->id, 2);
  // Both children point at the same data object, which holds the file's bytes, rather than each
  // holding a copy of its own.
  EXPECT_EQ(root->subnodes[0]->data.get(), root->subnodes[1]->data.get());
}

// A non-zero second argument logs each chunk as name, data size and child count, with one tab of
// indent per level.
TEST_F(GMFReadTest, DebugPrintsTheTreeIndented) {
  const std::string path = Write("m.gmf", GMFTriangleModel());
  ASSERT_TRUE(LoadGMFFile(path, 1));
  EXPECT_EQ(log.Count("FILE, 4, 1"), 1);
  EXPECT_EQ(log.Count("\tMESH, 64, 1"), 1);
  EXPECT_EQ(log.Count("\t\t\tINDICEARRAY, 18, 0"), 1);
}

// Cuts the file at every length from 0 to one byte short, so each header and data field ends early
// at least once. Load sets boxes anew on each call, so the count is per cut.
TEST_F(GMFReadTest, EveryTruncationGivesNullOrSoundGeometryAndAtMostOneBox) {
  const std::string bytes = GMFEveryChunkModel().Write();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // The counts taken before each load let a refused cut be checked for freeing what it built and
    // for logging at least one warning.
    const int before = Entities();
    const int warned = log.Count("Warning: ");
    Ref<TMesh> mesh = Load(bytes.substr(0, cut));
    EXPECT_LE(boxes, 1) << cut;
    if (mesh) {
      EXPECT_TRUE(AllSurfacesSound(mesh.get())) << cut;
      mesh->Free();
    } else {
      EXPECT_EQ(Entities(), before) << "a failed load leaves entities behind at " << cut;
      EXPECT_GT(log.Count("Warning: "), warned) << "no message at " << cut;
    }
  }
  // A file cut between chunks misses a header: the box.
  const size_t firstChild = 12 + 4;
  // 12 + 4 is the end of FILE's header and version, where the first child's header would begin.
  EXPECT_FALSE(Load(bytes.substr(0, firstChild)));
  EXPECT_EQ(boxes, 1);
}

// Each case lies in one field of the mesh chunk's header. Each must be refused with its own
// warning exactly once, without waiting on bytes or children that are not there.
TEST_F(GMFReadTest, LyingHeadersAreRefusedWithoutAHang) {
  struct Case {
    const char* name;
    GMFChunk file;
    const char* message;
  };
  GMFChunk negativeSize = GMFTriangleModel();
  negativeSize.children[0].dataSize = -64;
  GMFChunk pastTheEnd = GMFTriangleModel();
  pastTheEnd.children[0].dataSize = 1 << 30;
  // The mesh's data starts after the file's header and version and its own header, and
  // with its children runs to the end of the file: one byte more than that is a lie.
  GMFChunk pastByOne = GMFTriangleModel();
  // The file's size minus the 28 bytes before the mesh data is exactly what the mesh may claim, so
  // adding 1 claims one byte the file lacks.
  pastByOne.children[0].dataSize = int(pastByOne.Write().size()) - (12 + 4 + 12) + 1;
  GMFChunk negativeChildren = GMFTriangleModel();
  negativeChildren.children[0].childCount = -1;
  GMFChunk hugeChildren = GMFTriangleModel();
  // A count of 0x7fffffff cannot be met, so the reader runs out of bytes while looking for the
  // next child's header.
  hugeChildren.children[0].childCount = 0x7fffffff;
  Case cases[] = {
      {"negative size", negativeSize, "negative data size"},
      {"size past the end", pastTheEnd, "passing the end of the file"},
      {"size of the bytes left and one", pastByOne, "passing the end of the file"},
      {"negative child count", negativeChildren, "negative child count"},
      {"huge child count", hugeChildren, "a chunk header is missing"},
  };
  for (const Case& c : cases) {
    const int before = log.Count(c.message);
    EXPECT_FALSE(Load(c.file)) << c.name;
    EXPECT_EQ(log.Count(c.message), before + 1) << c.name;
  }
  // boxes holds only the last Load's count, so this checks the huge child count, the last case in
  // the array.
  EXPECT_EQ(boxes, 1) << "one box for the huge child count";
}

// Builds a chain of kMaxGMFDepth + 11 NODE chunks, each the only child of the next. A single
// warning shows the reader stops at the first level too deep rather than warning once per level.
TEST_F(GMFReadTest, NestingBeyondTheLimitIsRefused) {
  GMFChunk chain = GMFNodeChunk();
  for (int i = 0; i < kMaxGMFDepth + 10; ++i) {
    GMFChunk outer = GMFNodeChunk();
    outer.Add(std::move(chain));
    chain = std::move(outer);
  }
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(chain));
  EXPECT_FALSE(Load(file));
  EXPECT_EQ(log.Count("nested deeper than 1024 levels"), 1);
}

// GMFFileChunk(2) writes version 2. The loader refuses it with its version box before any entity
// is built.
TEST_F(GMFReadTest, AnotherVersionShowsItsBoxAndGivesNull) {
  const int before = Entities();
  GMFChunk file = GMFFileChunk(2);
  file.Add(GMFMeshChunk());
  EXPECT_FALSE(Load(file));
  EXPECT_EQ(versionBoxes, 1);
  EXPECT_EQ(Entities(), before);
}

// A file that does not exist gives Null with no warning in the log.
TEST_F(GMFReadTest, AMissingFileGivesNullQuietly) {
  EXPECT_FALSE(LoadGMFMesh(dir / "absent.gmf"));
  EXPECT_EQ(log.Count("Warning"), 0);
}

// A load holds on to nothing of the file once it returns, loaded or refused (the chunks
// that point into its bytes wait for the next collection).
TEST_F(GMFReadTest, TheFilesBytesGoWhenTheLoadReturns) {
  // /proc/self/maps lists each mapped file by its absolute path, which is why the path below is
  // made absolute before searching for it.
  auto mapped = [](const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.find(path) != std::string::npos) return true;
    return false;
  };
  const std::string whole = GMFTriangleModel().Write();
  // The whole file loads and the file cut by 5 bytes is refused. After either, no mapping of the
  // file may remain.
  for (const std::string& bytes : {whole, whole.substr(0, whole.size() - 5)}) {
    const std::string path = std::filesystem::absolute(Write("kept.gmf", bytes)).string();
    Ref<TMesh> mesh = LoadGMFMesh(path);
    EXPECT_EQ(mesh != nullptr, bytes.size() == whole.size());
    EXPECT_FALSE(mapped(path));
  }
}

using GMFBuildTest = GMFTest;

TEST_F(GMFBuildTest, TheEntityTreeFollowsTheChunks) {
  Ref<TMesh> crate = Load(GMFEveryChunkModel());
  ASSERT_TRUE(crate);
  // The mesh: keys lower-cased with their values as written, the matrix decomposed.
  EXPECT_EQ(crate->GetClass(), kClassMesh);
  // Keys are stored lower-cased, so "Name" becomes "name", while values keep their case.
  EXPECT_EQ(crate->GetKey("name", ""), "Crate");
  EXPECT_EQ(crate->GetKey("colour", ""), "Red Wine");
  EXPECT_EQ(crate->keys.count("Name"), 0u);
  EXPECT_EQ(crate->position->Value(), V(1, 2, 3));
  EXPECT_NEAR(crate->rotation->y, -90, 1e-4);
  EXPECT_NEAR(crate->scale->x, 2, 1e-5);
  EXPECT_NEAR(crate->mat->ix, 0, 1e-5);
  EXPECT_NEAR(crate->mat->iz, -2, 1e-5);
  // The bind pose inverse undoes the loaded matrix, so their product is the identity within
  // rounding.
  const Mat4f bind = crate->BindPoseInverse().Times(crate->Matrix());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(bind.data()[i], Mat4f::Identity().data()[i], 1e-5) << i;
  EXPECT_EQ(crate->localaabb->Value().MaxExtent(), V(1, 1, 0)) << "a MESH sizes its box from its surfaces";

  // Its children in file order: the bone chain, then the node the root made its child.
  ASSERT_EQ(crate->CountChildren(), 2);
  // Children number from 1: the bone chain comes first and the helper node second.
  TEntity* hip = crate->GetChild(1);
  EXPECT_EQ(hip->GetClass(), kClassBone);
  EXPECT_EQ(hip->GetKey("class", ""), "Bone");
  EXPECT_EQ(hip->GetKey("name", ""), "hip");
  ASSERT_EQ(hip->CountChildren(), 1);
  TEntity* upper = hip->GetChild(1);
  // upper uses bone slot 1 and points back at the mesh that owns the slots.
  EXPECT_EQ(upper->animMatrixIndex, 1);
  EXPECT_EQ(upper->animMesh.get(), crate.get());
  EXPECT_EQ(upper->CountAnimations(), 1);
  EXPECT_EQ(upper->AnimationLength(0), 2);
  EXPECT_EQ(hip->AnimationLength(0), 2) << "every entity gets the largest key count";
  TEntity* helper = crate->GetChild(2);
  EXPECT_EQ(helper->GetClass(), kClassMesh);
  EXPECT_EQ(helper->GetKey("name", ""), "helper");
  EXPECT_EQ(helper->position->Value(), V(5, 0, 0));
  EXPECT_EQ(helper->localaabb->Value().MaxExtent(), V(1, 1, 1)) << "a NODE keeps the file's box";
  // Bone indices 0 and 1 give two slots, and the helper below the mesh gets the same count.
  EXPECT_EQ(crate->bonecount, 2);
  EXPECT_EQ(helper->bonecount, 2);
  EXPECT_TRUE(crate->queriesenabled) << "a boned mesh enables queries";

  // The surface: every array at its kind's settings, the third texture set replacing none
  // here, 8-bit indices drawn as triangles, the material name kept.
  ASSERT_EQ(crate->CountSurfaces(), 1);
  TSurface* s = crate->GetSurface(1);
  EXPECT_EQ(s->CountVertices(), 3);
  EXPECT_EQ(s->bonecount, 2);
  EXPECT_EQ(s->indicearray->type_, kGLUnsignedByte);
  EXPECT_EQ(s->indicearray->mode, kGLTriangles);
  EXPECT_EQ(s->CountTriangles(), 1);
  EXPECT_EQ(s->VertexU(1, 0), 1.0f);
  EXPECT_EQ(s->VertexU(0, 1), 0.5f);
  // Each extra array goes to its own texture unit: the second texture set to 1, tangents to 2 and
  // binormals to 3.
  EXPECT_EQ(s->texcoordarray[1]->textureunit, 1);
  EXPECT_EQ(s->VertexAlpha(2), 128);
  EXPECT_EQ(s->tangentarray->textureunit, 2);
  EXPECT_EQ(s->binormalarray->textureunit, 3);
  EXPECT_EQ(s->boneindicearray->target, kBoneIndexTarget);
  EXPECT_EQ(s->boneweightarray->target, kGLColorArray);
  EXPECT_EQ(s->vertexarray->dynamic, 0);
  EXPECT_FALSE(s->material);
  EXPECT_EQ(s->preferredMaterialName, "tag::Textures/Crate.PNG");
  // No Crate.mat exists, so the material stays empty while the name written in the file is kept.
  // The warning names the bare file name, with .mat in place of its extension.
  EXPECT_EQ(log.Count("Warning: Failed to load material \"Crate.mat\"."), 1);
  EXPECT_TRUE(s->newtonCollision) << "the surface is finished with its collision";
}

// Three texture-coordinate chunks carry U values of 1, 2 and 3. Set 0 keeps 1, and the third chunk
// takes set 1 over from the second, so 3 is read there.
TEST_F(GMFBuildTest, AThirdTextureSetReplacesTheSecond) {
  GMFChunk s = GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  s.Add(GMFTexCoordsChunk({1, 1, 1, 1, 1, 1}));
  s.Add(GMFTexCoordsChunk({2, 2, 2, 2, 2, 2}));
  s.Add(GMFTexCoordsChunk({3, 3, 3, 3, 3, 3}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(s));
  Ref<TMesh> m = Load(file);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetSurface(1)->VertexU(0, 0), 1.0f);
  EXPECT_EQ(m->GetSurface(1)->VertexU(0, 1), 3.0f);
}

// The index data type picks the GL index type. An unknown type, 99 here, falls back to unsigned
// short and gives no triangles.
TEST_F(GMFBuildTest, IndexWidthsFollowTheDataType) {
  struct Case {
    int dataType;
    int glType;
    int triangles;
  };
  for (const Case& c : {Case{kGMFByte, kGLUnsignedByte, 1}, Case{kGMFShort, kGLUnsignedShort, 1},
                        Case{kGMFInt, kGLUnsignedInt, 1}, Case{99, kGLUnsignedShort, 0}}) {
    GMFChunk s = GMFSurfaceChunk();
    s.Add(GMFPositionsChunk({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    s.Add(GMFIndexArrayChunk({0, 1, 2}, c.dataType));
    GMFChunk mesh = GMFMeshChunk();
    mesh.Add(std::move(s));
    GMFChunk file = GMFFileChunk();
    file.Add(std::move(mesh));
    Ref<TMesh> m = Load(file);
    ASSERT_TRUE(m) << c.dataType;
    ASSERT_EQ(m->CountSurfaces(), 1) << c.dataType;
    EXPECT_EQ(m->GetSurface(1)->indicearray->type_, c.glType) << c.dataType;
    EXPECT_EQ(m->GetSurface(1)->CountTriangles(), c.triangles) << c.dataType;
  }
}

// A surface straight under FILE has no mesh to join, so the loader makes a mesh named "Root" to
// hold it.
TEST_F(GMFBuildTest, ASurfaceAtTheRootBecomesTheMeshRoot) {
  GMFChunk file = GMFFileChunk();
  file.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  Ref<TMesh> m = Load(file);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetKey("name", ""), "Root");
  EXPECT_EQ(m->CountSurfaces(), 1);
  EXPECT_EQ(m->localaabb->Value().MaxExtent(), V(1, 1, 0));
  EXPECT_EQ(m->bonecount, 1) << "a file without bones gives one slot";
}

// In grown, the positions chunk after the surface replaces its positions, so the box reaches 5. In
// broken, index 5 names no vertex of the three, so the surface is dropped and the whole load gives
// Null with no entity left behind.
TEST_F(GMFBuildTest, ARootSurfaceChangedByLaterRootChunksIsCheckedAgain) {
  // The root's later chunks have the surface as their current object.
  GMFChunk grown = GMFFileChunk();
  grown.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  grown.Add(GMFPositionsChunk({0, 0, 0, 5, 0, 0, 0, 5, 0}));
  Ref<TMesh> m = Load(grown);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->localaabb->Value().MaxExtent(), V(5, 5, 0));
  GMFChunk broken = GMFFileChunk();
  broken.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  broken.Add(GMFIndexArrayChunk({0, 5, 2}));
  const int before = Entities();
  EXPECT_FALSE(Load(broken));
  EXPECT_EQ(log.Count("Surface dropped"), 1);
  EXPECT_EQ(Entities(), before);
}

// Chunk 42 is unknown, so its data is skipped, but the MESH inside it is still built as a child of
// the outer mesh.
TEST_F(GMFBuildTest, ChildrenOfUnknownChunksAreBuilt) {
  GMFChunk unknown(42, "ignored data");
  unknown.Add(GMFTriangleModel().children[0]);
  GMFChunk outer = GMFMeshChunk();
  outer.Add(std::move(unknown));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(outer));
  Ref<TMesh> m = Load(file);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->CountChildren(), 1);
  EXPECT_EQ(DownCast<TMesh>(m->GetChild(1))->CountSurfaces(), 1);
}

// The surface reaches 4, but the NODE's box stays the one in the file, zero here, and is not grown
// from its surfaces.
TEST_F(GMFBuildTest, NodeAndMeshAreBothMeshesOnlyMeshSizesItsBox) {
  GMFChunk node = GMFNodeChunk();
  node.Add(GMFTriangleSurface({0, 0, 0, 4, 0, 0, 0, 4, 0}, {0, 1, 2}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(node));
  Ref<TMesh> m = Load(file);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->CountSurfaces(), 1);
  EXPECT_EQ(m->localaabb->Value().MaxExtent(), V(0, 0, 0)) << "a NODE does not recompute its box";
}

// A mesh with a surface and a bone of each index, side by side.
GMFChunk BonedModel(const std::vector<int>& indices) {
  // Bone i sits at height i and carries indices[i] as its bone index, so bone i is child i + 1 of
  // the mesh.
  GMFChunk mesh = GMFMeshChunk();
  mesh.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  for (size_t i = 0; i < indices.size(); ++i) mesh.Add(GMFBoneChunk(GMFTranslation(0, float(i), 0), indices[i]));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

GMFChunk BonedModel(int bones) {
  std::vector<int> indices;
  // Indices wrap at 256, so 257 bones use 0 to 255 and then 0 again. Their highest index still
  // gives 256 slots, and only their number passes the limit.
  for (int i = 0; i < bones; ++i) indices.push_back(i % 256);
  return BonedModel(indices);
}

TEST_F(GMFBuildTest, TwoHundredFiftySixBonesLoadTwoHundredFiftySevenDoNot) {
  Ref<TMesh> ok = Load(BonedModel(256));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->CountChildren(), 256);
  EXPECT_EQ(ok->bonecount, 256);
  const int before = Entities();
  EXPECT_FALSE(Load(BonedModel(257)));
  EXPECT_EQ(log.Count("Warning: Mesh exceeds maximum number of bones (256 allow, mesh has 257)."), 1);
  EXPECT_EQ(Entities(), before) << "the refused tree is freed";
}

// The bone count is the highest bone index + 1, whatever the number of bones, up to the
// highest index a mesh has slots for.
TEST_F(GMFBuildTest, TheHighestBoneIndexGivesTheBoneCount) {
  struct Case {
    std::vector<int> indices;
    int bonecount;
  } cases[] = {{{0, 1000}, 1001}, {{2047}, 2048}, {{-5, 3}, 4}};
  for (const Case& c : cases) {
    Ref<TMesh> m = Load(BonedModel(c.indices));
    ASSERT_TRUE(m) << c.bonecount;
    EXPECT_EQ(m->bonecount, c.bonecount);
    EXPECT_EQ(m->surfaces_[0]->bonecount, c.bonecount);
    EXPECT_EQ(m->GetChild(int(c.indices.size()))->bonecount, c.bonecount);
    m->Free();
  }
  const int before = Entities();
  // 2048 is one past the highest index, 2047, that the message names, and 0x7fffffff is the
  // largest int.
  for (int index : {2048, 0x7fffffff}) {
    EXPECT_FALSE(Load(BonedModel({0, index})));
    EXPECT_EQ(log.Count("a BONE chunk has the bone index " + std::to_string(index) + ", above the highest of 2047."),
              1);
  }
  EXPECT_EQ(Entities(), before) << "the refused trees are freed";
}

TEST_F(GMFBuildTest, AnimationOnlySkipsSurfacesButBuildsBonesAndKeys) {
  GMFChunk file = GMFEveryChunkModel();
  // gmfAnimationOnly is a global flag. It is reset right after Load and before ASSERT_TRUE, so a
  // failed assertion cannot leave it set for later tests.
  gmfAnimationOnly = 1;
  Ref<TMesh> m = Load(file);
  gmfAnimationOnly = 0;
  ASSERT_TRUE(m);
  EXPECT_EQ(m->CountSurfaces(), 0);
  EXPECT_EQ(log.Count("Failed to load material"), 0) << "no material is looked for";
  ASSERT_EQ(m->CountChildren(), 2);
  EXPECT_EQ(m->GetChild(1)->GetChild(1)->AnimationLength(0), 2);
}

TEST_F(GMFBuildTest, MaterialsAreFoundByBareNameInTheModelsFolderThenAsAbstractPaths) {
  GMFChunk s = GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  s.Add(GMFPropertiesChunk({{"material", "tag::Textures/Crate.PNG"}}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(s));
  TempDir elsewhere("gmfmat");
  elsewhere.Write("crate.mat", "zsort=1\n");
  // box.gmf in models/ sits beside models/crate.mat, which has zsort 0. box.gmf at the top of the
  // folder has no crate.mat beside it, so its material comes through the registered abstract path,
  // with zsort 1.
  RegisterAbstractPath(elsewhere.path().string());
  Write("models/crate.mat", "zsort=0\n");
  Ref<TMesh> near = Load(file, "models/box.gmf");
  Ref<TMesh> far = Load(file, "box.gmf");
  // The paths are cleared before any assertion, so none of them outlives the test.
  ClearAbstractPaths();
  ASSERT_TRUE(near && far);
  TSurface* a = near->GetSurface(1);
  TSurface* b = far->GetSurface(1);
  ASSERT_TRUE(a->material && b->material);
  EXPECT_EQ(a->material->reference->zsort, 0) << "the model's own folder first";
  EXPECT_EQ(b->material->reference->zsort, 1);
  EXPECT_EQ(a->preferredMaterialName, "tag::Textures/Crate.PNG");
  EXPECT_EQ(log.Count("Failed to load material"), 0);
}

// Both an empty name and "folder/.mat", whose bare name is only ".mat", leave the preferred name
// empty and log no failed load.
TEST_F(GMFBuildTest, AnEmptyMaterialPaintsNothingQuietly) {
  GMFChunk s = GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  s.Add(GMFPropertiesChunk({{"material", ""}, {"material", "folder/.mat"}}));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(s));
  Ref<TMesh> m = Load(file);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetSurface(1)->preferredMaterialName, "");
  EXPECT_EQ(log.Count("Failed to load material"), 0);
}

// A box's shape record becomes the surface's collision. The same record cut to 20 bytes gives no
// collision, but the load still succeeds.
TEST_F(GMFBuildTest, AnEmbeddedCollisionIsTakenOver) {
  GMFChunk s = GMFTriangleSurface({-1, 0, -1, -1, 0, 1, 1, 0, 1}, {0, 1, 2});
  s.Add(GMFShapeChunk(tools::ShapeRecord(tools::BoxNode(1, 1, 1))));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(s));
  Ref<TMesh> m = Load(file);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->GetSurface(1)->newtonCollision);
  // A damaged record is no collision, and no failure either.
  GMFChunk bad = GMFTriangleSurface({-1, 0, -1, -1, 0, 1, 1, 0, 1}, {0, 1, 2});
  bad.Add(GMFShapeChunk(tools::ShapeRecord(tools::BoxNode(1, 1, 1)).substr(0, 20)));
  GMFChunk file2 = GMFFileChunk();
  file2.Add(std::move(bad));
  EXPECT_TRUE(Load(file2));
}

// One damaged surface or chunk in an otherwise good file.
struct Damage {
  const char* name;
  GMFChunk surface;     // the surface of the file's mesh
  bool loads;           // the file still gives a mesh
  int surfaces;         // surfaces kept when it does
  const char* message;  // the warning
};

// Builds a SURFACE whose children are the given chunks, in order.
GMFChunk SurfaceWith(std::vector<GMFChunk> arrays) {
  GMFChunk s = GMFSurfaceChunk();
  for (GMFChunk& a : arrays) s.Add(std::move(a));
  return s;
}

TEST_F(GMFBuildTest, DamagedContentGivesNullOrCheckedGeometry) {
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Claims 3 normals but carries the floats of only one.
  GMFChunk shortNormals = GMFVertexArrayChunk(3, kGMFNormals, kGMFFloat, 3, GMFBytes::Floats({0, 0, 1}));
  // 0x40000000 vertices of three 4-byte floats would need 12 GiB, far beyond the nine floats
  // given.
  GMFChunk hugeCount = GMFVertexArrayChunk(0x40000000, kGMFPositions, kGMFFloat, 3, GMFBytes::Floats(tri));
  // 0x7fffffff vertices of 0x7fffffff doubles each give a byte size far past 32 bits.
  GMFChunk overflow = GMFVertexArrayChunk(0x7fffffff, kGMFPositions, kGMFDouble, 0x7fffffff, "");
  GMFChunk negativeVertices = GMFVertexArrayChunk(-3, kGMFPositions, kGMFFloat, 3, GMFBytes::Floats(tri));
  GMFChunk hugeIndices = GMFIndexArrayChunk({0, 1, 2});
  // The first int of an index or properties chunk is overwritten with a count its bytes cannot
  // hold. Unlike a bad vertex array, this refuses the whole file.
  hugeIndices.data.replace(0, 4, GMFBytes::Ints({0x7ffffff0}));
  GMFChunk hugePairs = GMFPropertiesChunk({{"a", "b"}});
  hugePairs.data.replace(0, 4, GMFBytes::Ints({0x7fffffff}));
  Damage cases[] = {
      {"positions sized by a byte type",
       SurfaceWith({GMFVertexArrayChunk(3, kGMFPositions, kGMFByte, 3, std::string(9, '\1')),
                    GMFIndexArrayChunk({0, 1, 2})}),
       true, 0, "Vertex array of kind 1 dropped"},
      {"normals short of the vertices", SurfaceWith({GMFPositionsChunk(tri), std::move(shortNormals)}), true, 1,
       "Vertex array of kind 2 dropped"},
      {"a vertex count past the chunk", SurfaceWith({std::move(hugeCount)}), true, 1, "within its chunk"},
      {"a block size past 32 bits", SurfaceWith({std::move(overflow)}), true, 1, "Vertex array of kind 1 dropped"},
      {"a negative vertex count", SurfaceWith({std::move(negativeVertices)}), true, 1,
       "Vertex array of kind 1 dropped"},
      {"indices naming no vertex", SurfaceWith({GMFPositionsChunk(tri), GMFIndexArrayChunk({0, 1, 3})}), true, 0,
       "Surface dropped"},
      {"an index count past the chunk", SurfaceWith({GMFPositionsChunk(tri), std::move(hugeIndices)}), false, 0,
       "pass the chunk's end"},
      {"a pair count past the chunk", SurfaceWith({std::move(hugePairs)}), false, 0, "pass the chunk's end"},
  };
  for (Damage& c : cases) {
    GMFChunk mesh = GMFMeshChunk();
    mesh.Add(std::move(c.surface));
    GMFChunk file = GMFFileChunk();
    file.Add(std::move(mesh));
    const int before = Entities();
    const int warned = log.Count(c.message);
    Ref<TMesh> m = Load(file);
    EXPECT_EQ(bool(m), c.loads) << c.name;
    EXPECT_EQ(log.Count(c.message), warned + 1) << c.name;
    if (m) {
      EXPECT_EQ(m->CountSurfaces(), c.surfaces) << c.name;
      EXPECT_TRUE(AllSurfacesSound(m.get())) << c.name;
      m->Free();
    } else {
      EXPECT_EQ(Entities(), before) << c.name;
    }
  }
}

// Five chunks each hold a number that is not finite or too large: NaN at element 13 of a mesh
// matrix, NaN in the second animation key, an infinite last value in a box, a key count of
// 0x2000000 over one key's data, and a matrix scaled by 1e38. Each refuses the whole file.
TEST_F(GMFBuildTest, NumbersThatAreNoNumbersMakeTheFileDamaged) {
  const float nan = std::nanf("");
  GMFMatrix bad = GMFIdentity();
  bad[13] = nan;
  GMFChunk keys = GMFBoneChunk(GMFIdentity(), 0);
  keys.Add(GMFAnimationKeysChunk({GMFIdentity(), bad}));
  GMFChunk box = GMFMeshChunk();
  box.Add(GMFAABBChunk({0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, std::numeric_limits<float>::infinity()}));
  GMFChunk hugeKeys = GMFBoneChunk(GMFIdentity(), 0);
  hugeKeys.Add(GMFAnimationKeysChunk({GMFIdentity()}));
  hugeKeys.children[0].data.replace(0, 4, GMFBytes::Ints({0x2000000}));
  GMFChunk huge = GMFMeshChunk({1e38f, 0, 0, 0, 0, 1e38f, 0, 0, 0, 0, 1e38f, 0, 0, 0, 0, 1});
  for (GMFChunk inner : {GMFMeshChunk(bad), keys, box, hugeKeys, huge}) {
    GMFChunk mesh = GMFMeshChunk();
    mesh.Add(std::move(inner));
    GMFChunk file = GMFFileChunk();
    file.Add(std::move(mesh));
    const int before = Entities();
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(Entities(), before);
  }
  EXPECT_EQ(log.Count("Failed to read GMF file"), 5);
}

// Large surfaces' trees are built on worker threads while the load goes on; a load gives
// the same surfaces and trees (the same bytes) whatever the threads, and a load that
// fails after trees were started leaves nothing behind.
TEST_F(GMFBuildTest, TreesBuiltOnWorkerThreadsAreTheTreesBuiltAlone) {
  // The inner mesh, moved up 5, holds a 52 by 52 grid. The outer grids of 46, 48 and 50 quads a
  // side hold up to 2 * side * side triangles, 4,232 for 46.
  GMFChunk inner = GMFMeshChunk(GMFTranslation(0, 5, 0));
  inner.Add(QuadSoupSurface(52, 3));
  GMFChunk mesh = GMFMeshChunk();
  for (int i = 0; i < 3; ++i) mesh.Add(QuadSoupSurface(46 + 2 * i, float(i)));  // 4,232 triangles and more
  mesh.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));         // too small for a thread
  mesh.Add(std::move(inner));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  const std::string bytes = file.Write();
  std::string alone;
  // Each thread count loads the same bytes, and the 1-thread result is the reference.
  // SurfacesAndTrees returns each surface's vertex and index banks and its saved collision, so
  // equal strings mean equal bytes.
  for (int threads : {1, 4, 8}) {
    SetWorkerThreadCount(threads);
    Ref<TMesh> m = Load(bytes);
    ASSERT_TRUE(m);
    const std::string got = SurfacesAndTrees(m.get());
    // "no collision" marks a surface whose collision could not be saved or is still flagged for
    // update.
    EXPECT_EQ(got.find("no collision"), std::string::npos) << threads;
    if (threads == 1) alone = got;
    EXPECT_TRUE(got == alone) << threads << " threads built other surfaces or trees";
    m->Free();
  }
  // The same load failing at a damaged chunk after its large surfaces.
  GMFChunk damaged = GMFMeshChunk();
  for (int i = 0; i < 4; ++i) damaged.Add(QuadSoupSurface(46, float(i)));
  // NaN at element 12 of the matrix of a mesh placed after four large surfaces, so the load fails
  // once their trees may already be under way.
  damaged.Add(GMFMeshChunk({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, std::nanf(""), 0, 0, 1}));
  GMFChunk damagedFile = GMFFileChunk();
  damagedFile.Add(std::move(damaged));
  const int before = Entities();
  EXPECT_FALSE(Load(damagedFile));
  EXPECT_EQ(Entities(), before);
  // Sets the count back to 0, so later tests do not run with 8 threads.
  SetWorkerThreadCount(0);
}

}  // namespace
}  // namespace gh::test
