#pragma once
// Shared fixtures of the surface and mesh tests: a current world with the physics
// library loaded (collisions live in the shape world), a captured log, and small
// surface builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/world_creation.h"
#include "platform/console_stream.h"
#include "platform/memory_stream.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/physics/physics_test_support.h"
#include "tests/scene/scene_fixtures.h"
#include "tools/grid_mesh.h"

namespace gh::test {

// The lines printed while it lives.
class LogCapture {
public:
  LogCapture() {
    InitLogModule();
    old_ = StandardIOStream();
    captured_ = TBankStream::Create(nullptr);
    SetStandardIOStream(captured_);
  }
  ~LogCapture() { SetStandardIOStream(old_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::string all(reinterpret_cast<const char*>(captured_->Bank()->Buf()), size_t(captured_->Size()));
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find("\r\n", at);
      if (end == std::string::npos) end = all.size();
      lines.push_back(all.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // Lines containing text.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

private:
  Ref<TStream> old_;
  Ref<TBankStream> captured_;
};

// The scene tests' fresh world, with the physics library that collisions live in.
class AssetsTest : public SceneTest {
protected:
  void SetUp() override {
    LoadPhysicsLayer();
    SceneTest::SetUp();
  }
};

// A surface of the given positions (three floats each) and triangles.
inline Ref<TSurface> MakeSurface(const std::vector<float>& positions, const std::vector<int>& triangles) {
  Ref<TSurface> s = New<TSurface>();
  for (size_t i = 0; i + 2 < positions.size(); i += 3) s->AddVertex(&positions[i], nullptr, nullptr, nullptr);
  for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    s->AddTriangle(triangles[t], triangles[t + 1], triangles[t + 2]);
  return s;
}
// A square from (-1, 0, -1) to (1, 0, 1) of two triangles, four vertices.
inline Ref<TSurface> MakeSquare() {
  return MakeSurface({-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1}, {0, 1, 2, 2, 3, 0});
}

// A grid of cells x cells squares (two triangles each) in y = 0 from (0, 0) on, facing up.
inline Ref<TSurface> MakeGrid(int cells) {
  const tools::GridMesh g = tools::MakeGridMesh(cells);
  Ref<TSurface> s = New<TSurface>();
  for (size_t v = 0; v < g.positions.size(); v += 3)
    s->AddVertex2(g.positions[v], g.positions[v + 1], g.positions[v + 2], 0, 1, 0, 0, 0, 0, 0, 255, 255, 255, 255);
  for (size_t t = 0; t < g.indices.size(); t += 3) s->AddTriangle(g.indices[t], g.indices[t + 1], g.indices[t + 2]);
  return s;
}

inline Vec3f V(float x, float y, float z) { return {x, y, z}; }

}  // namespace gh::test
