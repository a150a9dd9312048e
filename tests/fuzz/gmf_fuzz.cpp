// GMF model files read from the input and built into a world. A load gives Null or a
// mesh tree whose every surface passes its check; a failed load leaves no entity behind.
#include "assets/gmf_file.h"
#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/world_creation.h"
#include "scene/world.h"
#include "support/fuzz_support.h"

using namespace gh;

namespace {

bool Sound(TEntity* e) {
  if (auto* m = DownCast<TMesh>(e))
    for (const Ref<TSurface>& s : m->surfaces_)
      if (s->Check() != 1) return false;
  for (Object* o : e->Kids())
    if (!Sound(static_cast<TEntity*>(o))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ref<TWorld> world = [] {
    SetLogMode(0);  // every refusal is a warning
    fuzz::StartFileModules();
    if (!fuzz::StartPhysicsLibrary()) fuzz::Fail("the physics library does not load");
    return CreateWorld();
  }();
  if (!world) fuzz::Fail("no world");
  currentworld = world;
  // The first byte chooses the animation-only mode, the rest is the file.
  fuzz::Choices choices(data, size);
  const bool animationOnly = choices.Byte() & 1;
  fuzz::MemoryFile file("model.gmf", choices.Rest(), choices.RestSize());
  const int before = world->entities->Count();
  GMFLoad load;
  load.animationOnly = animationOnly;
  Ref<TMesh> mesh = LoadGMFMesh(file.Url(), load);
  if (mesh) {
    if (!Sound(mesh.get())) fuzz::Fail("a loaded surface is inconsistent");
    mesh->Free();
  } else if (world->entities->Count() != before) {
    fuzz::Fail("a failed load left entities behind");
  }
  mesh = nullptr;
  world->Clear();
  // The chunks reach no further than GMFExtent says: the file cut there reads alike.
  const int64_t extent = GMFExtent(choices.Rest(), choices.RestSize());
  if (extent >= 0 && extent < int64_t(choices.RestSize())) {
    fuzz::MemoryFile cut("cut.gmf", choices.Rest(), size_t(extent));
    if (bool(LoadGMFFile(file.Url(), 0)) != bool(LoadGMFFile(cut.Url(), 0)))
      fuzz::Fail("the file cut at its extent reads otherwise");
  }
  return 0;
}
