/*
 * Creates, updates, renders, resets and frees the framework's three layers, each a world with its
 * own camera, along with its renderer and listener. Update and Render reach the layers only
 * through UsableLayer, so a layer whose world or camera is missing or freed is skipped with a
 * single warning. Reset frees every entity except a keep list of objects the framework owns.
 * Update and Render hold a reference to the framework, so a collection during them cannot destroy
 * it mid-call.
 */
#include "render/framework.h"

#include <vector>

#include "assets/mesh.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/world_creation.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render/renderer.h"
#include "scene/listener.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

// Each TFramework constructor sets this, so the framework made last wins; Free clears it only
// while it still points at the framework being freed.
Ref<TFramework> CurrentFramework;

// ---- TLayer ---------------------------------------------------------------------------------

TLayer::~TLayer() { TLayer::Free(); }

// A second call does nothing more: the world is forgotten after the first call, and the camera,
// freed with its world, is only dropped.
int TLayer::Free() {
  if (world) {
    world->Free();
    world = nullptr;
  }
  camera = nullptr;
  return 0;
}

int TLayer::SetWorld() {
  if (world) gh::SetWorld(world.get());
  return 0;
}

Ref<TLayer> TLayer::Create() {
  Ref<TLayer> layer = New<TLayer>();
  layer->world = CreateWorld();
  // A layer without a world is returned as Null, and no camera is made for it.
  if (!layer->world) return nullptr;
  layer->camera = CreateCamera(nullptr);
  CameraClearMode(layer->camera.get(), 0);
  return layer;
}

bool TLayer::Usable() const { return world && camera && !camera->IsFreed() && camera->world == world; }

bool TLayer::UsableOrWarn(const char* name) {
  if (Usable()) {
    warned_ = false;
    return true;
  }
  if (!warned_) {
    AppLog(std::string("The framework's ") + name + " layer has no world or camera (freed?); it is left out.",
           kLogWarning);
    warned_ = true;
  }
  return false;
}

// ---- TFramework ------------------------------------------------------------------------------

namespace {

// A layer of the framework that can take part in a frame, else Null (warned once).
TLayer* UsableLayer(const Ref<TLayer>& layer, const char* name) {
  return layer && layer->UsableOrWarn(name) ? layer.get() : nullptr;
}

void FreeLayer(Ref<TLayer>& layer) {
  if (!layer) return;
  layer->Free();
  layer = nullptr;
}

}  // namespace

TFramework::TFramework() { CurrentFramework = this; }

TFramework::~TFramework() { TFramework::Free(); }

int TFramework::Free() {
  if (renderer) {
    renderer->Free();
    renderer = nullptr;
  }
  FreeLayer(main);
  FreeLayer(background);
  FreeLayer(transparency);
  // The listener went with the main world.
  listener = nullptr;
  if (CurrentFramework.get() == this) CurrentFramework = nullptr;
  return 0;
}

int TFramework::Reset() {
  std::vector<Object*> keep;
  for (const Ref<TLayer>* layer : {&background, &main, &transparency})
    if (*layer) keep.push_back((*layer)->camera.get());
  // A missing listener adds Null, which matches no entity.
  keep.push_back(listener.get());
  if (TRenderer* r = renderer.get()) {
    for (Object* o :
         {static_cast<Object*>(r->skybox.get()), static_cast<Object*>(r->waterpatch.get()),
          static_cast<Object*>(r->waterbackdrop.get()), static_cast<Object*>(r->waterreflectioncamera.get()),
          static_cast<Object*>(r->waterbackgroundreflectioncamera.get()),
          static_cast<Object*>(r->watertransparencyreflectioncamera.get())})
      keep.push_back(o);
  }
  for (const Ref<TLayer>* layer : {&main, &transparency, &background}) {
    if (!*layer || !(*layer)->world) continue;
    // Freeing unlinks entities (and their children) from the list being walked: walk a
    // snapshot, holding each entity until it is done.
    std::vector<Ref<TEntity>> entities;
    // Only entities are gathered; other objects in the world's list are left alone.
    for (Object* o : *(*layer)->world->entities)
      if (TEntity* e = DownCast<TEntity>(o)) entities.emplace_back(e);
    for (const Ref<TEntity>& e : entities) {
      // An entity freed earlier in the walk, as the child of another, is skipped.
      if (e->IsFreed() || std::find(keep.begin(), keep.end(), e.get()) != keep.end()) continue;
      e->Free();
    }
  }
  GCCollect();
  return 0;
}

int TFramework::SetZoom(float zoom) {
  for (const Ref<TLayer>* layer : {&background, &main, &transparency})
    if (*layer && (*layer)->Usable()) (*layer)->camera->SetZoom(zoom);
  return 0;
}

int TFramework::SetStats(int mode) {
  statsEnabled = mode;
  return 0;
}

int TFramework::Update() {
  Ref<TFramework> keep(this);  // a world update runs scripts, which may collect
  UpdateAppTime();
  // Background runs first and main last, so main's world stays current. Each pair copies the layer
  // reference, which holds the layer even if a script in its update clears the field.
  for (const auto& [layer, name] :
       {std::pair{background, "background"}, std::pair{transparency, "transparency"}, std::pair{main, "main"}}) {
    if (!UsableLayer(layer, name)) continue;
    layer->SetWorld();
    UpdateWorld(AppSpeed());
  }
  GCCollect();
  return 0;
}

int TFramework::Render() {
  Ref<TFramework> keep(this);
  Ref<TRenderer> r = renderer;
  // The local copies keep the renderer and layers alive for the whole draw, even if the fields are
  // cleared meanwhile.
  Ref<TLayer> m = main, b = background, t = transparency;
  // Without a usable main layer nothing is drawn, and the other two layers are neither checked nor
  // warned about.
  if (!UsableLayer(m, "main")) return 0;
  m->SetWorld();
  if (r) {
    r->Draw(m.get(), UsableLayer(b, "background"), UsableLayer(t, "transparency"));
    if (statsEnabled != 0 && m->Usable()) r->DrawStats(statsEnabled, m->camera.get());
  }
  return 0;
}

Ref<TFramework> TFramework::Create() {
  Ref<TFramework> framework = New<TFramework>();
  framework->background = TLayer::Create();
  // When the background layer fails, the other layers are not attempted. A later failure of
  // transparency or main also returns Null, and the empty framework stays current either way.
  if (!framework->background) return nullptr;
  framework->transparency = TLayer::Create();
  framework->main = TLayer::Create();
  if (!framework->transparency || !framework->main) return nullptr;
  framework->renderer = New<TRenderer>();
  framework->listener = CreateListener(framework->main->camera.get());
  return framework;
}

}  // namespace gh
