// The first load of a large model in a program just started, as a user meets it, each
// side in a fresh start of the benchmark program of its own (fresh_program.h):
// - the engine's: LoadMesh of the file as a script calls it, until GL has the buffers;
// - the raw baseline's: the file read into fresh memory with one fread, each surface's
//   positions and 16-bit indices given to Bullet's btBvhTriangleMeshShape (which builds
//   its quantized tree), every array uploaded with glBufferData, until glFinish.
// Each side reports its time, what the load left in memory (resident bytes and heap
// bytes after it less before it), its page faults, a second load's time and faults once
// the first was freed, and its answers: each surface's triangles in its tree, the tree's
// bounds, where a few rays hit it, and a checksum of every buffer's size and bytes read
// back from GL.
#pragma once

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <GL/glew.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/surface.h"
#include "bench_world_fixture.h"
#include "bullet_answers.h"
#include "checksum.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "load_faults.h"
#include "physics/physics_library.h"
#include "platform/memory_usage.h"
#include "platform/window.h"
#include "script/lua_state.h"

namespace bench {

inline constexpr int kMaxFirstLoadSurfaces = 16, kFirstLoadRays = 8;

// What a side's tree and buffers hold after the load.
struct LoadAnswers {
  int surfaces = 0;
  int triangles[kMaxFirstLoadSurfaces] = {};
  float bounds[kMaxFirstLoadSurfaces][6] = {};             // the tree's box: min x, y, z, max x, y, z
  float hits[kMaxFirstLoadSurfaces][kFirstLoadRays] = {};  // fraction of each ray, 2 for a miss
  uint64_t buffers = 0;                                    // every buffer's size and bytes, surface by surface
};

struct FirstLoadRound {
  char failure[200] = {};                                      // empty when the side did its work
  double seconds = 0;                                          // the first load
  double laterSeconds = 0;                                     // a second load of the file, after the first was freed
  int64_t residentGrowth = 0, heapGrowth = 0;                  // bytes the first load left in memory
  int64_t peakResident = 0;                                    // the process's highest resident bytes
  int64_t faults = 0, laterFaults = 0;                         // minor page faults of the two loads
  double readSeconds = 0, treeSeconds = 0, uploadSeconds = 0;  // the raw side's phases
  int64_t arrayBytes = 0, treeHeapBytes = 0;                   // the raw side: the file's arrays, Bullet's trees
  LoadAnswers answers;
};

// The bytes GL holds for a buffer object, and their count.
inline int64_t BufferSize(GLenum target, GLuint name) {
  GLint size = 0;
  glBindBuffer(target, name);
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  glBindBuffer(target, 0);
  return size;
}
inline std::vector<char> BufferBytes(GLenum target, GLuint name) {
  std::vector<char> bytes(size_t(std::max<int64_t>(BufferSize(target, name), 0)));
  glBindBuffer(target, name);
  if (!bytes.empty()) glGetBufferSubData(target, 0, GLsizeiptr(bytes.size()), bytes.data());
  glBindBuffer(target, 0);
  return bytes;
}

namespace first_load_detail {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

inline int64_t ResidentBytes() {
  long size = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// The process's highest resident bytes since its start. Not getrusage's ru_maxrss: that
// survives exec, and a fresh start would report the benchmark parent's peak.
inline int64_t PeakResidentBytes() {
  long kilobytes = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) break;
    std::fclose(f);
  }
  return int64_t(kilobytes) * 1024;
}

inline rusage Usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u;
}

inline void Fail(FirstLoadRound& round, const std::string& why) {
  std::snprintf(round.failure, sizeof round.failure, "%s", why.c_str());
}

// Ray k of surface i, in the surface's own coordinates: half fall straight down, half
// cross the surface at a slant. `side` is the grid's cells per side.
inline void Ray(int i, int k, int side, float from[3], float to[3]) {
  const float x = float((k * 37 + i * 11) % side) + 0.37f, z = float((k * 53 + i * 7) % side) + 0.71f;
  const float x2 = float((k * 71 + i * 5) % side) + 0.13f, z2 = float((k * 29 + i * 3) % side) + 0.59f;
  const bool slant = k % 2 == 1;
  from[0] = x, from[1] = slant ? 10.0f : 50.0f, from[2] = z;
  to[0] = slant ? x2 : x, to[1] = slant ? -10.0f : -50.0f, to[2] = slant ? z2 : z;
}

// Adds the size and bytes GL holds for a buffer (-1 for no buffer).
inline void AddBuffer(Checksum& sum, GLenum target, GLuint name) {
  const int64_t size = name != 0 ? BufferSize(target, name) : -1;
  const std::vector<char> bytes = name != 0 ? BufferBytes(target, name) : std::vector<char>();
  sum.AddBytes(&size, sizeof size);
  sum.AddBytes(bytes.data(), bytes.size());
}

// The file's arrays, in place in its bytes (the layout the GMF writer of tools/ gives).
struct RawSurface {
  const float *positions = nullptr, *normals = nullptr, *uvs = nullptr;
  const uint16_t* indices = nullptr;
  int vertices = 0, indexCount = 0;
};

// Walks a chunk (id, child count, data size, data, children) and those in it, collecting
// the surfaces' arrays. False for bytes that are not such chunks.
inline bool Walk(const char* bytes, size_t size, size_t& at, std::vector<RawSurface>& out) {
  int32_t head[3];
  if (size - at < sizeof head) return false;
  std::memcpy(head, bytes + at, sizeof head);
  at += sizeof head;
  if (head[1] < 0 || head[2] < 0 || size - at < size_t(head[2])) return false;
  const char* data = bytes + at;
  if (head[0] == 10) out.emplace_back();
  if ((head[0] == 5 || head[0] == 6) && (out.empty() || head[2] < 16)) return false;
  int32_t fields[4] = {};
  if (head[0] == 5 || head[0] == 6) std::memcpy(fields, data, sizeof fields);
  if (head[0] == 5) {
    const auto* values = reinterpret_cast<const float*>(data + 16);
    RawSurface& s = out.back();
    s.vertices = fields[0];
    (fields[1] == 1 ? s.positions : fields[1] == 2 ? s.normals : s.uvs) = values;
  } else if (head[0] == 6) {
    out.back().indices = reinterpret_cast<const uint16_t*>(data + 12);
    out.back().indexCount = fields[0];
  }
  at += size_t(head[2]);
  for (int c = 0; c < head[1]; ++c)
    if (!Walk(bytes, size, at, out)) return false;
  return true;
}

inline void AddAnswerBuffers(Checksum& sum, const GLuint names[4]) {
  for (int k = 0; k < 4; ++k) AddBuffer(sum, k == 3 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, names[k]);
}

}  // namespace first_load_detail

// The two sides' answers: how they differ, or nothing.
inline std::string Disagreement(const LoadAnswers& e, const LoadAnswers& r) {
  if (e.surfaces != r.surfaces) return "the sides hold different surface counts";
  for (int i = 0; i < e.surfaces; ++i) {
    const std::string where = " (surface " + std::to_string(i) + ")";
    if (e.triangles[i] != r.triangles[i])
      return "the trees hold " + std::to_string(e.triangles[i]) + " and " + std::to_string(r.triangles[i]) +
             " triangles" + where;
    for (int c = 0; c < 6; ++c)
      if (std::fabs(e.bounds[i][c] - r.bounds[i][c]) > 1e-4f) return "the trees' bounds differ" + where;
    for (int k = 0; k < kFirstLoadRays; ++k)
      if (std::fabs(e.hits[i][k] - r.hits[i][k]) > 1e-4f) return "a ray hits the trees apart" + where;
  }
  if (e.buffers != r.buffers) return "the uploaded buffers differ";
  return "";
}

// The engine's answers, read from what a load left in a mesh: the library's trees as they
// are (a ray cast through the surface would build a missing one) and GL's buffers. `side`
// is the grid's cells per side of a surface (for the rays).
inline LoadAnswers EngineLoadAnswers(gh::TMesh* mesh, int side) {
  using namespace first_load_detail;
  using namespace gh;
  LoadAnswers a;
  a.surfaces = std::min(mesh->CountSurfaces(), kMaxFirstLoadSurfaces);
  Checksum buffers;
  for (int i = 0; i < a.surfaces; ++i) {
    TSurface* s = mesh->surfaces_[size_t(i)].get();
    if (TNewtonCollision* tree = s->newtonCollision) {
      NewtonCollisionInfo info{};
      NewtonCollisionGetInfo(tree, &info);
      a.triangles[i] = info.count[1];
      const float* vertices = nullptr;
      int count = 0, stride = 0;
      const float none[3] = {0, 0, 0};
      NewtonTreeCollisionGetVertexListIndexListInAABB(tree, none, none, &vertices, &count, &stride, nullptr, 0,
                                                      nullptr);
      float* box = a.bounds[i];
      for (int v = 0; v < count; ++v)
        for (int c = 0; c < 3; ++c) {
          const float x = vertices[size_t(v) * size_t(stride / 4) + size_t(c)];
          box[c] = v == 0 ? x : std::min(box[c], x);
          box[3 + c] = v == 0 ? x : std::max(box[3 + c], x);
        }
      for (int k = 0; k < kFirstLoadRays; ++k) {
        float from[3], to[3], normal[3];
        int attribute = 0;
        Ray(i, k, side, from, to);
        const float t = NewtonCollisionRayCast(tree, from, to, normal, &attribute);
        a.hits[i][k] = t <= 1 ? t : 2;
      }
    }
    const GLuint names[4] = {GLuint(s->vertexarray ? s->vertexarray->buffer : 0),
                             GLuint(s->normalarray ? s->normalarray->buffer : 0),
                             GLuint(s->texcoordarray[0] ? s->texcoordarray[0]->buffer : 0),
                             GLuint(s->indicearray ? s->indicearray->buffer : 0)};
    AddAnswerBuffers(buffers, names);
  }
  a.buffers = buffers.Value();
  return a;
}

// The engine's side, in a program just started as the application starts: a window, the
// engine and its scripting, a world; then LoadMesh from Lua. `side` is the grid's cells
// per side of a surface (for the rays).
inline FirstLoadRound EngineFirstLoad(const std::string& path, int side) {
  using namespace first_load_detail;
  using namespace gh;
  FirstLoadRound round;
  if (Graphics(64, 64) != 1) {
    Fail(round, "no GL window: " + GraphicsError());
    return round;
  }
  InitEngineModule();
  InitScripting(0);
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  BenchWorld world;
  TLuaState& lua = *GlobalLuaState;
  auto load = [&](double& seconds, int64_t& faults) {
    const int64_t faultsBefore = Usage().ru_minflt;
    const auto start = Clock::now();
    const int top = lua.StackSize();
    lua.SetFunction("LoadMesh");
    lua.PushString(path);
    Ref<TMesh> mesh;
    if (lua.Invoke(1, 1) != 0) mesh = DownCast<TMesh>(lua.PopObject().get());
    lua.SetStackSize(top);
    glFinish();
    seconds = Since(start);
    faults = Usage().ru_minflt - faultsBefore;
    return mesh;
  };
  const PlantedLoadFault fault;  // only in the tests of the check; kept until the loads are done
  const int64_t residentBefore = ResidentBytes(), heapBefore = AllocatedBytes();
  Ref<TMesh> mesh = load(round.seconds, round.faults);
  round.residentGrowth = ResidentBytes() - residentBefore;
  round.heapGrowth = AllocatedBytes() - heapBefore;
  if (!mesh) {
    Fail(round, "LoadMesh gave no mesh");
    return round;
  }
  round.answers = EngineLoadAnswers(mesh.get(), side);
  // A later load, the first one freed as a script frees it.
  mesh->Free();
  mesh = nullptr;
  lua.CollectGarbage();
  GCCollect();
  mesh = load(round.laterSeconds, round.laterFaults);
  if (!mesh) Fail(round, "the second LoadMesh gave no mesh");
  round.peakResident = PeakResidentBytes();
  return round;
}

// The raw baseline's load of the file: read into fresh memory with one fread, a Bullet
// tree over each surface's arrays in place, every array uploaded.
struct RawLoad {
  char* bytes = nullptr;
  std::vector<first_load_detail::RawSurface> surfaces;
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays;
  std::vector<std::unique_ptr<btBvhTriangleMeshShape>> trees;
  std::vector<GLuint> buffers;
  RawLoad() = default;
  RawLoad(const RawLoad&) = delete;
  RawLoad& operator=(const RawLoad&) = delete;
  ~RawLoad() {
    trees.clear();
    arrays.clear();
    if (!buffers.empty()) glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    std::free(bytes);
  }
};

// Loads the file into l, timing it (seconds, page faults) and, given phases, its phases;
// why it failed, or nothing.
inline std::string LoadRaw(const std::string& path, RawLoad& l, double& seconds, int64_t& faults,
                           FirstLoadRound* phases) {
  using namespace first_load_detail;
  const int64_t faultsBefore = Usage().ru_minflt;
  const auto start = Clock::now();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "the file does not open";
  std::fseek(f, 0, SEEK_END);
  const size_t size = size_t(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  l.bytes = static_cast<char*>(std::malloc(size));
  const size_t got = l.bytes ? std::fread(l.bytes, 1, size, f) : 0;
  std::fclose(f);
  size_t at = 0;
  if (got != size || !Walk(l.bytes, size, at, l.surfaces)) return "the file does not read";
  const double read = Since(start);
  const auto trees = Clock::now();
  const int64_t heapBefore = gh::AllocatedBytes();
  for (const RawSurface& s : l.surfaces) {
    btIndexedMesh part;
    part.m_numTriangles = s.indexCount / 3;
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.indices);
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = s.vertices;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(s.positions);
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    l.arrays.push_back(std::make_unique<btTriangleIndexVertexArray>());
    l.arrays.back()->addIndexedMesh(part, PHY_SHORT);
    l.trees.push_back(std::make_unique<btBvhTriangleMeshShape>(l.arrays.back().get(), true));
  }
  const int64_t treeHeapBytes = gh::AllocatedBytes() - heapBefore;
  const double tree = Since(trees);
  const auto upload = Clock::now();
  l.buffers.resize(l.surfaces.size() * 4);
  glGenBuffers(GLsizei(l.buffers.size()), l.buffers.data());
  int64_t arrayBytes = 0;
  for (size_t i = 0; i < l.surfaces.size(); ++i) {
    const RawSurface& s = l.surfaces[i];
    const std::pair<const void*, size_t> arrays[4] = {{s.positions, size_t(s.vertices) * 12},
                                                      {s.normals, size_t(s.vertices) * 12},
                                                      {s.uvs, size_t(s.vertices) * 8},
                                                      {s.indices, size_t(s.indexCount) * 2}};
    for (int k = 0; k < 4; ++k) {
      const GLenum target = k == 3 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
      glBindBuffer(target, l.buffers[i * 4 + size_t(k)]);
      glBufferData(target, GLsizeiptr(arrays[k].second), arrays[k].first, GL_STATIC_DRAW);
      arrayBytes += int64_t(arrays[k].second);
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glFinish();
  const double uploaded = Since(upload);
  seconds = Since(start);
  faults = Usage().ru_minflt - faultsBefore;
  if (phases) {
    phases->readSeconds = read, phases->treeSeconds = tree, phases->uploadSeconds = uploaded;
    phases->arrayBytes = arrayBytes, phases->treeHeapBytes = treeHeapBytes;
  }
  return "";
}

// The raw load's answers: what the engine's load must match (Disagreement).
inline LoadAnswers RawLoadAnswers(const RawLoad& l, int side) {
  using namespace first_load_detail;
  LoadAnswers a;
  a.surfaces = std::min(int(l.surfaces.size()), kMaxFirstLoadSurfaces);
  Checksum buffers;
  for (int i = 0; i < a.surfaces; ++i) {
    btBvhTriangleMeshShape& tree = *l.trees[size_t(i)];
    a.triangles[i] = l.surfaces[size_t(i)].indexCount / 3;
    const btVector3 lo = tree.getLocalAabbMin(), hi = tree.getLocalAabbMax();
    const float box[6] = {lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z()};
    std::memcpy(a.bounds[i], box, sizeof box);
    for (int k = 0; k < kFirstLoadRays; ++k) {
      float from[3], to[3];
      Ray(i, k, side, from, to);
      ClosestTriangleHit hit(btVector3(from[0], from[1], from[2]), btVector3(to[0], to[1], to[2]));
      tree.performRaycast(&hit, hit.m_from, hit.m_to);
      a.hits[i][k] = hit.best <= 1 ? float(hit.best) : 2;
    }
    AddAnswerBuffers(buffers, &l.buffers[size_t(i) * 4]);
  }
  a.buffers = buffers.Value();
  return a;
}

// The raw baseline's side, in a program just started with a window and nothing else.
inline FirstLoadRound RawFirstLoad(const std::string& path, int side) {
  using namespace first_load_detail;
  FirstLoadRound round;
  if (gh::Graphics(64, 64) != 1) {
    Fail(round, "no GL window: " + gh::GraphicsError());
    return round;
  }
  const int64_t residentBefore = ResidentBytes(), heapBefore = gh::AllocatedBytes();
  {
    RawLoad first;
    const std::string wrong = LoadRaw(path, first, round.seconds, round.faults, &round);
    round.residentGrowth = ResidentBytes() - residentBefore;
    round.heapGrowth = gh::AllocatedBytes() - heapBefore;
    if (!wrong.empty()) {
      Fail(round, wrong);
      return round;
    }
    round.answers = RawLoadAnswers(first, side);
  }
  RawLoad later;
  if (const std::string wrong = LoadRaw(path, later, round.laterSeconds, round.laterFaults, nullptr); !wrong.empty())
    Fail(round, wrong);
  round.peakResident = PeakResidentBytes();
  return round;
}

}  // namespace bench
