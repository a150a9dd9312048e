/*
 * Queues the generated registration callbacks with the kit, one new LuGIInitFunction per callback;
 * a static flag makes each function act only on its first call.
 */
#include "script/glue.h"

namespace gh {

void RegisterEngineGluePreInit() {
  static bool done = false;
  if (done) return;
  done = true;
  (new LuGIInitFunction())->PreInit(&GluePreInit);
}

void RegisterEngineGluePostInit() {
  static bool done = false;
  if (done) return;
  done = true;
  (new LuGIInitFunction())->PostInit(&GluePostInit);
}

// Engine pair first: the kit runs queued callbacks in the order they were added.
void RegisterEngineGlue() {
  RegisterEngineGluePreInit();
  RegisterEngineGluePostInit();
}

void RegisterAppGlue() {
  static bool done = false;
  if (done) return;
  done = true;
  (new LuGIInitFunction())->PreInit(&GeneratedAppGluePreInit);
  (new LuGIInitFunction())->PostInit(&GeneratedAppGluePostInit);
}

}  // namespace gh
