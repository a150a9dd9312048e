#pragma once
// Shared by the model tests: GMF files written by the tools' writer into a temporary
// folder, loaded in a world with the physics library, with the log captured and message
// boxes (which go to standard error without dialogs) counted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "engine/engine_module.h"
#include "physics/shape.h"
#include "support/temp_dir.h"
#include "tests/assets/assets_fixtures.h"
#include "tools/gmf_writer.h"

namespace gh::test {

using namespace gh::tools;

class GMFTest : public AssetsTest {
protected:
  // The engine start-up registers the loaders and connects the asset answers.
  void SetUp() override {
    InitEngineModule();
    AssetsTest::SetUp();
  }

  std::string Write(const std::string& name, const std::string& bytes) { return dir.Write(name, bytes); }
  std::string Write(const std::string& name, const GMFChunk& file) { return Write(name, file.Write()); }

  // Loads bytes as a GMF file; boxes shown meanwhile are counted in `boxes`.
  Ref<TMesh> Load(const std::string& bytes, const std::string& name = "model.gmf") {
    const std::string path = Write(name, bytes);
    ::testing::internal::CaptureStderr();
    Ref<TMesh> mesh = LoadGMFMesh(path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    boxes = Occurrences(err, "Unexpected end of stream.");
    versionBoxes = Occurrences(err, "File version not supported,");
    return mesh;
  }
  Ref<TMesh> Load(const GMFChunk& file, const std::string& name = "model.gmf") { return Load(file.Write(), name); }

  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  int Entities() const { return world->entities->Count(); }

  TempDir dir{"gmf"};
  LogCapture log;
  int boxes = 0, versionBoxes = 0;
};

// Every surface of the tree passes its check.
inline bool AllSurfacesSound(TEntity* e) {
  if (auto* m = DownCast<TMesh>(e))
    for (const Ref<TSurface>& s : m->surfaces_)
      if (s->Check() != 1) return false;
  for (Object* o : e->Kids())
    if (!AllSurfacesSound(static_cast<TEntity*>(o))) return false;
  return true;
}

// A hilly grid of side x side quads whose every quad has vertices of its own (so the
// tree welds them), one of them not finite (its triangles are left out), 16-bit indices.
inline GMFChunk QuadSoupSurface(int side, float seed) {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  auto height = [seed](int x, int z) { return std::sin(float(x) * 0.3f + seed) * std::cos(float(z) * 0.2f - seed); };
  for (int z = 0; z < side; ++z)
    for (int x = 0; x < side; ++x) {
      const uint32_t first = uint32_t(positions.size() / 3);
      for (const auto& [dx, dz] : {std::pair(0, 0), std::pair(1, 0), std::pair(0, 1), std::pair(1, 1)})
        positions.insert(positions.end(), {float(x + dx), height(x + dx, z + dz), float(z + dz)});
      indices.insert(indices.end(), {first, first + 2, first + 3, first, first + 3, first + 1});
    }
  positions[7] = std::nanf("");
  return GMFTriangleSurface(positions, indices);
}

// Every surface of a tree, parents first: its arrays, and its collision as a shape
// record writes it.
inline std::string SurfacesAndTrees(TEntity* e) {
  std::string out;
  if (auto* m = DownCast<TMesh>(e)) {
    for (const Ref<TSurface>& s : m->surfaces_) {
      for (TBank* bank : {s->vertexarray->data.get(), s->indicearray->data.get()})
        out.append(reinterpret_cast<const char*>(bank->Buf()), size_t(bank->Size()));
      Ref<TShape> shape = New<TShape>();
      shape->newtonCollision = s->newtonCollision;
      Ref<TBankStream> record = TBankStream::Create(nullptr);
      const int saved = shape->Save(record.get());
      shape->newtonCollision = nullptr;  // the surface's own
      out += saved == 1 && s->updateCollisionNeeded == 0 ? std::to_string(record->Size()) : "no collision";
      out.append(reinterpret_cast<const char*>(record->Bank()->Buf()), size_t(record->Size()));
    }
  }
  for (Object* o : e->Kids()) out += SurfacesAndTrees(static_cast<TEntity*>(o));
  return out;
}

}  // namespace gh::test
