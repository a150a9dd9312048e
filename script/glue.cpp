#include "script/glue.h"

namespace gh {

void RegisterEngineGlue() {
  static bool done = false;
  if (done) return;
  done = true;
  (new LuGIInitFunction())->PreInit(&GluePreInit);
  (new LuGIInitFunction())->PostInit(&GluePostInit);
}

void RegisterAppGlue() {
  static bool done = false;
  if (done) return;
  done = true;
  (new LuGIInitFunction())->PreInit(&AppGluePreInit);
  (new LuGIInitFunction())->PostInit(&AppGluePostInit);
}

}  // namespace gh
