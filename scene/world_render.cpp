// TWorld::Render: refreshes the octree, re-associates moved meshes with their lights,
// lets every rendering camera render, and leaves GL ready for 2D drawing.
#include <GL/glew.h>

#include "foundation/engine_globals.h"
#include "math/scalar.h"
#include "math/tmat.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "scene/asset_boundary.h"
#include "scene/entity.h"
#include "scene/render_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

constexpr int kDefaultRenderElements = 0xB313;

// The twelve x, y, z elements of rows i, j, k and t; the fourth column is not compared.
bool MovedSince(const TMat4& a, const TMat4& b) {
  return a.ix != b.ix || a.iy != b.iy || a.iz != b.iz || a.jx != b.jx || a.jy != b.jy || a.jz != b.jz ||
         a.kx != b.kx || a.ky != b.ky || a.kz != b.kz || a.tx != b.tx || a.ty != b.ty || a.tz != b.tz;
}

void Enter2D() {
  // The 2D state a render leaves is for the buffer it drew into; the window's without one.
  int width = GraphicsWidth(), height = GraphicsHeight();
  RenderBoundary::Get().CurrentBufferSize(&width, &height);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace

int TWorld::Render(int elements) {
  // Model hooks run inside the render: a Clear or Free of this world they ask for waits
  // for its end, and the lists the render walks stay as they are.
  Ref<TWorld> keep(this);
  ++renders_;
  struct Leave {
    TWorld* world;
    void Now() {
      if (world) --world->renders_;
      world = nullptr;
    }
    ~Leave() { Now(); }
  } leave{this};
  stats_batchdrawtime = stats_entitydrawtime = stats_entityculltime = 0;
  stats_vegetationdrawtime = stats_terraindrawtime = stats_meshdrawtime = 0;
  stats_entitiesdrawn = stats_batchesdrawn = stats_lightsdrawn = 0;
  if (elements == 0) elements = kDefaultRenderElements;

  const int t0 = Millisecs();
  UpdateOctree();
  stats_octreeupdatetime = static_cast<float>(Millisecs() - t0);
  UpdatedGroups = 0;
  renderelements = elements;
  renderTime = Millisecs();
  frameshadowquality = RenderBoundary::Get().ShadowQuality();
  BatchesDrawn = MeshesDrawn = groupsrendered = BatchPassesDrawn = TerrainSectorsDrawn = LightsDrawn = 0;
  ShadowsDrawn = queriesperformed = 0;

  AssetBoundary& assets = AssetBoundary::Get();
  for (int k = 0; k < meshupdatecount && k < static_cast<int>(meshupdatemap.size()); ++k) {
    TEntity* mesh = meshupdatemap[k].get();
    if (!mesh) continue;
    mesh->addedToUpdateList = 0;
    if (mesh->valid == 0) continue;
    if (!mesh->lastRenderMatrix) {
      assets.UpdateAffectedLights(mesh);
      mesh->lastRenderMatrix = New<TMat4>();
    } else if (MovedSince(*mesh->mat, *mesh->lastRenderMatrix)) {
      assets.UpdateAffectedLights(mesh);
    }
    mesh->lastRenderMatrix->Set(mesh->mat->Value());
  }
  meshupdatecount = 0;
  meshupdatemap.clear();

  RenderBoundary& render = RenderBoundary::Get();
  for (Object* o : *cameras) {
    TEntity* camera = DownCast<TEntity>(o);
    if (!camera || !render.CameraRenders(camera)) continue;
    renderticks = WrappingIncrement(renderticks);
    render.RenderCamera(camera);
  }

  // Without a GL context (a world made before the window) there is no state to set.
  if (RendererStarted) Enter2D();
  stats_rendertime = static_cast<float>(Millisecs() - t0);
  renderTime = Millisecs() - renderTime;
  leave.Now();
  RunDeferredRequests();
  return 0;
}

}  // namespace gh
