// The binary surface record: fixtures written from the format's table by the tools'
// writer (never by Save) load and save back byte for byte, and every damaged variant is
// refused whole, with a warning, leaving the mesh as it was.
#include <cstring>

#include "platform/string_object.h"
#include "support/resource_limit.h"
#include "support/temp_dir.h"
#include "tests/assets/assets_fixtures.h"
#include "tools/surface_record_writer.h"

namespace gh::test {
namespace {

using tools::SurfaceRecord;

class SurfaceRecordTest : public AssetsTest {
protected:
  // Loads bytes from a stream; the stream is left where the reader stopped.
  Ref<TSurface> Load(const std::string& bytes, TMesh* mesh = nullptr) {
    buffer_ = bytes;
    stream_ = TRamStream::Create(buffer_.data(), int64_t(buffer_.size()), true, false);
    return TSurface::Load(stream_.get(), mesh);
  }
  static std::string Saved(TSurface* s) {
    Ref<TBankStream> out = TBankStream::Create(nullptr);
    EXPECT_EQ(s->Save(out.get()), 1);
    return std::string(reinterpret_cast<const char*>(out->Bank()->Buf()), size_t(out->Size()));
  }
  std::string buffer_;
  Ref<TRamStream> stream_;
};

TEST_F(SurfaceRecordTest, ThreePositionsLoadAndSaveBackThe52Bytes) {
  const std::string bytes = tools::ThreePositionsRecord().Write();
  ASSERT_EQ(bytes.size(), 52u);
  Ref<TSurface> s = Load(bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->CountVertices(), 3);
  EXPECT_FALSE(s->indicearray);
  EXPECT_FALSE(s->normalarray);
  EXPECT_EQ(s->GetVertexPosition(2)->Value(), V(7, 8, 9));
  EXPECT_EQ(s->aabb->Value().MinExtent(), V(1, 2, 3));
  EXPECT_EQ(Saved(s.get()), bytes);
}

// Bytes held in the stream's buffer that never reach the file (the file size limit
// reached, its signal ignored) fail the save; within the limit it succeeds.
TEST_F(SurfaceRecordTest, ASaveWhoseBytesDoNotReachTheFileFails) {
  TempDir dir;
  const std::string bytes = tools::ThreePositionsRecord().Write();
  Ref<TSurface> s = Load(bytes);
  ASSERT_TRUE(s);
  {
    FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(s->Save(TString::Make(dir / "cut.rec").get()), 0);
  }
  EXPECT_EQ(s->Save(TString::Make(dir / "whole.rec").get()), 1);
  EXPECT_EQ(dir.Read("whole.rec"), bytes);
}

TEST_F(SurfaceRecordTest, EveryAttributeRoundTripsBinormalsBeforeTangents) {
  const std::string bytes = tools::FullTriangleRecord().Write();
  Ref<TSurface> s = Load(bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Check(), 1);
  EXPECT_EQ(s->GetVertexBinormal(0)->Value(), V(0, 1, 0));
  EXPECT_EQ(s->GetVertexTangent(0)->Value(), V(1, 0, 0));
  EXPECT_EQ(s->VertexU(0, 1), 0.5f);
  EXPECT_EQ(s->VertexAlpha(2), 128);
  EXPECT_EQ(s->boneindicearray->target, kBoneIndexTarget);
  EXPECT_EQ(s->boneweightarray->target, kGLColorArray);
  EXPECT_EQ(s->tangentarray->textureunit, 2);
  EXPECT_EQ(s->binormalarray->textureunit, 3);
  EXPECT_EQ(s->CountTriangles(), 1);
  const std::string saved = Saved(s.get());
  EXPECT_EQ(saved, bytes);
  EXPECT_EQ(saved[4], char(0xFF));  // flags 0x1FF: every array, no collision
  EXPECT_EQ(saved[5], char(0x01));
  // Binormals (0, 1, 0) come before tangents (1, 0, 0): at offset 12 + 3 * (12+12+8+8+4).
  const size_t binormals = 12 + 3 * 44;
  float first;
  std::memcpy(&first, saved.data() + binormals + 4, 4);
  EXPECT_EQ(first, 1.0f);
}

TEST_F(SurfaceRecordTest, NoVerticesMeansNoArrayDataWhateverTheFlags) {
  SurfaceRecord r;
  r.flags = 0x1FF;
  const std::string bytes = r.Write();
  ASSERT_EQ(bytes.size(), 16u);
  Ref<TSurface> s = Load(bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->CountVertices(), 0);
  EXPECT_EQ(stream_->Pos(), 16);
}

TEST_F(SurfaceRecordTest, AnEmbeddedShapeLeavesTheCollisionReadyAndTheStreamAfterIt) {
  std::string bytes = tools::SquareWithCollisionRecord().Write();
  const size_t end = bytes.size();
  bytes += "MORE";
  Ref<TMesh> mesh = New<TMesh>();
  Ref<TSurface> s = Load(bytes, mesh.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(stream_->Pos(), int64_t(end));
  EXPECT_EQ(s->updateCollisionNeeded, 0);
  EXPECT_NE(s->newtonCollision, nullptr);
  Vec3f at, normal;
  EXPECT_EQ(s->RayCast(V(0.5f, 1, -0.5f), V(0.5f, -1, -0.5f), at, normal), 2);  // the second triangle
  EXPECT_NEAR(at.y, 0, 1e-5f);
  // The surface joined the mesh, whose bounds now hold it.
  ASSERT_EQ(mesh->CountSurfaces(), 1);
  EXPECT_EQ(mesh->GetSurface(1), s.get());
  EXPECT_EQ(mesh->localaabb->Value().MaxExtent(), V(1, 0, 1));
  // Save never writes the collision.
  EXPECT_EQ(Saved(s.get()).size(), 12 + 48 + 4 + 12u);
}

TEST_F(SurfaceRecordTest, DamagedRecordsAreRefusedWholeWithAWarning) {
  Ref<TMesh> mesh = New<TMesh>();
  std::vector<std::pair<std::string, std::string>> cases;
  for (const std::string& sound : {tools::FullTriangleRecord().Write(), tools::SquareWithCollisionRecord().Write()}) {
    for (size_t cut = 0; cut < sound.size(); ++cut)
      cases.emplace_back("cut at " + std::to_string(cut), sound.substr(0, cut));
  }
  SurfaceRecord version = tools::ThreePositionsRecord();
  version.version = 2;
  cases.emplace_back("version 2", version.Write());
  SurfaceRecord index = tools::FullTriangleRecord();
  index.indices = {0, 1, 3};
  cases.emplace_back("index past the vertices", index.Write());
  SurfaceRecord noVertices;
  noVertices.indices = {0, 0, 0};
  cases.emplace_back("indices without vertices", noVertices.Write());
  // A vertex count with no positions: the surface would have no vertex to fit them.
  SurfaceRecord normalsOnly;
  normalsOnly.vertexCount = 1;
  normalsOnly.Array(0x2, tools::SurfaceRecordBytes::Floats({0, 1, 0}));
  cases.emplace_back("normals without positions", normalsOnly.Write());
  SurfaceRecord noArrays;
  noArrays.vertexCount = 1;
  noArrays.indices = {0};
  cases.emplace_back("an index of a vertex without arrays", noArrays.Write());
  for (int32_t n : {0x7FFFFFFF, 0x10000000, -1}) {
    SurfaceRecord huge = tools::ThreePositionsRecord();
    huge.vertexCount = n;
    cases.emplace_back("vertex count " + std::to_string(n), huge.Write());
  }
  for (int64_t m : {int64_t(0x7FFFFFFF), int64_t(0xFFFFFFFF)}) {
    SurfaceRecord huge = tools::ThreePositionsRecord();
    huge.indexCountOverride = m;
    cases.emplace_back("index count " + std::to_string(m), huge.Write());
  }
  SurfaceRecord shape = tools::SquareWithCollisionRecord();
  shape.shape[shape.shape.size() - 1] ^= 1;  // its CRC no longer matches
  cases.emplace_back("damaged collision", shape.Write());

  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    LogCapture log;
    EXPECT_FALSE(Load(bytes, mesh.get()));
    EXPECT_EQ(log.Count("Warning: Failed to load surface stream"), 1);
    EXPECT_EQ(mesh->CountSurfaces(), 0);
  }
}

TEST_F(SurfaceRecordTest, PathsAreOpenedAndClosedHere) {
  TempDir dir;
  const std::string path = dir.Write("square.rec", tools::SquareWithCollisionRecord().Write());
  Ref<TSurface> s = TSurface::Load(TString::Make(path).get(), nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->CountTriangles(), 2);
  LogCapture log;
  EXPECT_FALSE(TSurface::Load(TString::Make(dir / "missing.rec").get(), nullptr));
  EXPECT_FALSE(TSurface::Load(nullptr, nullptr));
  EXPECT_EQ(log.Count("cannot be opened"), 2);

  // Save to a path writes the record there; a folder that does not exist gives 0.
  EXPECT_EQ(s->Save(TString::Make(dir / "copy.rec").get()), 1);
  EXPECT_EQ(dir.Read("copy.rec").size(), 12 + 48 + 4 + 12u);
  EXPECT_EQ(s->Save(TString::Make(dir / "no/such/folder/x.rec").get()), 0);
}

TEST_F(SurfaceRecordTest, SaveWritesExactlyWhatTheRecordCanHoldOrNothing) {
  // 32-bit indices above 65535 cannot be written as 16 bits.
  Ref<TSurface> wide = MakeSquare();
  wide->AddTriangle(0, 1, 70000);
  Ref<TBankStream> out = TBankStream::Create(nullptr);
  EXPECT_EQ(wide->Save(out.get()), 0);
  EXPECT_EQ(out->Size(), 0);
  // Positions of two components are not the record's twelve bytes.
  Ref<TSurface> flat = New<TSurface>();
  flat->vertexarray = CreateVertexArray(kGLVertexArray, kGLFloat, 2, 0, 0);
  flat->vertexarray->data->Resize(24);
  EXPECT_EQ(flat->Save(out.get()), 0);

  // An 8-bit index array is written as 16 bits; an array short of the vertex count is
  // padded with zeros, one longer is cut.
  Ref<TSurface> s = MakeSquare();
  s->indicearray->Widen(kGLUnsignedByte);
  s->MakeArray(kRecordBoneWeights, 2)->Fill();
  s->MakeArray(kRecordColors, 6);
  const std::string bytes = Saved(s.get());
  ASSERT_EQ(bytes.size(), 12 + 4 * (12 + 4 + 4) + 4 + 12u);
  Ref<TSurface> back = Load(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TriangleVertex(1, 1), 3);
  EXPECT_EQ(back->boneweightarray->data->PeekInt(4), -1);
  EXPECT_EQ(back->boneweightarray->data->PeekInt(8), 0);
}

}  // namespace
}  // namespace gh::test
