#include "app/app_startup.h"

#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "foundation/process_exit.h"
#include "platform/app_info.h"
#include "platform/engine_error.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/framework_module.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

int AppEntry() {
  static bool entered = false;
  if (entered) return 0;
  entered = true;
  return AppStartup();
}

int AppStartup() {
  static bool started = false;
  if (started) return 0;
  started = true;
  InitFrameworkModule();
  SetAppTitle(kAppTitle);
  if (!Graphics(kAppWindowWidth, kAppWindowHeight, 0, kAppWindowHertz, 0)) {
    RuntimeError("Failed to open the graphics window (" + std::to_string(kAppWindowWidth) +
                 " x " + std::to_string(kAppWindowHeight) + ").");
  }
  CreateWorld();
  SetPhysicsQuality(0);
  return 0;
}

}  // namespace gh
