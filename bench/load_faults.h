// Faults planted in the engine's side of a model load, for the tests that prove that a
// benchmark's answer check fails when the engine does less work than it claims
// (bench/CMakeLists.txt runs them). The environment variable GH_BENCH_LOAD_FAULT names
// one; while a PlantedLoadFault lives, the entry points the engine calls do less:
// - "skips_trees": the physics library's tree build ends without building (every tree
//   the load makes stays empty);
// - "halves_trees": each batch of triangles handed to a tree loses its second half;
// - "uploads_half": GL is handed half of each buffer the engine uploads.
// The engine's own code runs unchanged: only what reaches the libraries is cut.
#pragma once

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "physics/physics_library.h"

namespace bench {

enum class LoadFault { kNone, kSkipsTrees, kHalvesTrees, kUploadsHalf };

inline LoadFault LoadFaultAsked() {
  const char* name = std::getenv("GH_BENCH_LOAD_FAULT");
  if (!name) return LoadFault::kNone;
  if (std::strcmp(name, "skips_trees") == 0) return LoadFault::kSkipsTrees;
  if (std::strcmp(name, "halves_trees") == 0) return LoadFault::kHalvesTrees;
  if (std::strcmp(name, "uploads_half") == 0) return LoadFault::kUploadsHalf;
  return LoadFault::kNone;
}

// Plants the asked fault for its lifetime; the physics library must be loaded and GL's
// entry points read first (they are bound afresh at a load).
class PlantedLoadFault {
public:
  PlantedLoadFault() : fault_(LoadFaultAsked()) {
    if (fault_ == LoadFault::kSkipsTrees) {
      endBuild_ = gh::NewtonTreeCollisionEndBuild;
      gh::NewtonTreeCollisionEndBuild = [](const TNewtonCollision*, int) {};
    } else if (fault_ == LoadFault::kHalvesTrees) {
      AddTriangles() = gh::NewtonTreeCollisionAddTriangles;
      gh::NewtonTreeCollisionAddTriangles = [](const TNewtonCollision* tree, const float* vertices, int vertexCount,
                                               int stride, const void* indices, int indexBytes, int triangles,
                                               int firstAttribute) {
        AddTriangles()(tree, vertices, vertexCount, stride, indices, indexBytes, triangles / 2, firstAttribute);
      };
    } else if (fault_ == LoadFault::kUploadsHalf) {
      BufferData() = __glewBufferData;
      __glewBufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        BufferData()(target, size / 2, data, usage);
      };
    }
  }
  ~PlantedLoadFault() {
    if (fault_ == LoadFault::kSkipsTrees) gh::NewtonTreeCollisionEndBuild = endBuild_;
    if (fault_ == LoadFault::kHalvesTrees) gh::NewtonTreeCollisionAddTriangles = AddTriangles();
    if (fault_ == LoadFault::kUploadsHalf) __glewBufferData = BufferData();
  }
  PlantedLoadFault(const PlantedLoadFault&) = delete;
  PlantedLoadFault& operator=(const PlantedLoadFault&) = delete;

private:
  static gh::NewtonTreeCollisionAddTrianglesFn& AddTriangles() {
    static gh::NewtonTreeCollisionAddTrianglesFn real = nullptr;
    return real;
  }
  static PFNGLBUFFERDATAPROC& BufferData() {
    static PFNGLBUFFERDATAPROC real = nullptr;
    return real;
  }

  LoadFault fault_;
  gh::NewtonTreeCollisionEndBuildFn endBuild_ = nullptr;
};

}  // namespace bench
