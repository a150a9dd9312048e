#pragma once
// The framework: a ready-made frame loop. A TFramework owns three layers (background,
// main, transparency), each a world with one camera, a TRenderer that draws the whole
// frame from them (render/renderer.h), a statistics switch and an audio listener
// attached to the main camera. The framework made last is CurrentFramework, which the
// framework commands act on (render/framework_commands.h).
//
// A layer whose world or camera is missing or was freed (a script can free them or
// write the fields) is left out of the frame with one warning; it is never reached
// through.
#include "platform/object.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "scene/listener.h"
#include "scene/world.h"

namespace gh {

class TLayer : public Object {
  GH_OBJECT(TLayer, Object)

public:
  ~TLayer() override;

  Ref<TWorld> world;
  Ref<TCamera> camera;

  // Frees the world (and with it every entity in it, the camera included) and forgets
  // both.
  virtual int Free();
  // Makes the layer's world current.
  virtual int SetWorld();
  // A new layer with a new world (which becomes current) and a camera in it that clears
  // nothing; Null when no world can be made.
  static Ref<TLayer> Create();

  // The layer's world and camera exist and the camera still belongs to that world.
  bool Usable() const;
  // Usable; otherwise warns once (until the layer is usable again) naming the layer.
  bool UsableOrWarn(const char* name);

private:
  bool warned_ = false;
};

class TFramework : public Object {
  GH_OBJECT(TFramework, Object)

public:
  static constexpr const char* version = "1.05";

  // Every field at its default; the new framework becomes CurrentFramework.
  TFramework();
  // The collector's destruction frees the framework first.
  ~TFramework() override;

  Ref<TLayer> background;
  Ref<TLayer> main;
  Ref<TLayer> transparency;
  Ref<TRenderer> renderer;
  int statsEnabled = 1;
  Ref<TListener> listener;

  // Frees the renderer's buffers and the three layers (their worlds with everything in
  // them); no longer current afterwards.
  virtual int Free();
  // Frees every entity of the three worlds except the framework's own: the layer
  // cameras, the listener and the renderer's meshes and cameras; then collects.
  virtual int Reset();
  virtual int SetZoom(float zoom);
  virtual int SetStats(int mode);
  // Application time, then the background, transparency and main worlds' updates;
  // the main world is current afterwards.
  virtual int Update();
  // The renderer's frame of the three layers, then the statistics.
  virtual int Render();
  // A framework with three layers, a renderer and a listener; Null when the background
  // layer cannot be made (the empty framework stays current).
  static Ref<TFramework> Create();
};

// The framework the framework commands act on; Null when none.
extern Ref<TFramework> CurrentFramework;

}  // namespace gh
