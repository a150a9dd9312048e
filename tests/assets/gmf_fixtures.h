#pragma once
// Shared by the model tests: GMF files written by the tools' writer into a temporary
// folder, loaded in a world with the physics library, with the log captured and message
// boxes (which go to standard error without dialogs) counted.
#include <gtest/gtest.h>

#include <string>

#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "engine/engine_module.h"
#include "support/temp_dir.h"
#include "tests/assets/assets_fixtures.h"
#include "tools/gmf_writer.h"

namespace gh::test {

using namespace gh::tools;

class GMFTest : public AssetsTest {
protected:
  // The engine start-up registers the loaders and installs the asset hooks.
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
  for (Object* o : *e->kids)
    if (!AllSurfacesSound(static_cast<TEntity*>(o))) return false;
  return true;
}

}  // namespace gh::test
