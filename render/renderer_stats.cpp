// TRenderer::DrawStats and the text it draws.
#include "render/renderer_stats.h"

#include <cstdio>

#include "foundation/app_time.h"
#include "platform/memory_usage.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/renderer.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

namespace {

// The '#' flag keeps the decimal point and trailing zeros, so every float shows nine significant
// digits; 64 characters is enough for any double in this format.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%#.9g", value);
  return text;
}

}  // namespace

std::vector<StatsLine> StatsText(int mode, TWorld* world) {
  // The FPS line appears in every mode, even without a world; any mode but 2, or a null world,
  // stops after it.
  std::vector<StatsLine> lines{{1, "FPS: " + Number(UPS())}};
  if (mode != 2 || !world) return lines;
  const std::string texts[] = {
      std::to_string(TrisRendered(0)) + " polys",
      std::to_string(TrisRendered(1)) + " shadow polys",
      "Mem Usage: " + std::to_string(AllocatedBytes()),
      std::to_string(world->ShadowsDrawn) + " shadows rendered",
      "World render time:" + Number(world->stats_rendertime),
      "Entity cull time:" + Number(world->stats_entityculltime),
      "Entity draw time:" + Number(world->stats_entitydrawtime),
      "Terrain draw time:" + Number(world->stats_terraindrawtime),
      "Vegetation draw time:" + Number(world->stats_vegetationdrawtime),
      "Octree update time:" + Number(world->stats_octreeupdatetime),
      std::to_string(world->stats_entitiesdrawn) + "  entities drawn",
      "Batch draw time: " + Number(world->stats_batchdrawtime),
      std::to_string(world->stats_batchesdrawn) + " batches drawn",
      std::to_string(world->stats_lightsdrawn) + " lights drawn",
  };
  // The counter lines start at y 17 and step by 16, so the fourteenth lands at 17 + 13·16 = 225.
  int y = 17;
  for (const std::string& text : texts) {
    lines.push_back({y, text});
    y += 16;
  }
  return lines;
}

int TRenderer::DrawStats(int mode, TCamera* camera) {
  // Without a window there is nothing to draw on (nor a font to draw with).
  if (!GraphicsOpen()) return 0;
  // A freed camera counts as none, so only the FPS line is drawn.
  TWorld* world = camera && !camera->IsFreed() ? camera->world.get() : nullptr;
  // Blending is on only while the shadowed text is drawn and is switched off again afterwards.
  SetBlend(1);
  for (const StatsLine& line : StatsText(mode, world)) DrawShadowText(line.text, 1, line.y);
  SetBlend(0);
  return 0;
}

}  // namespace gh
