#include "render/guide_shader.h"

#include "assets/shader.h"

namespace gh {

TShader* GuideShader() {
  static Ref<TShader>* shader = new Ref<TShader>;  // kept to the end of the run
  if (!*shader) *shader = LoadShader("abstract::guide.vert", "abstract::guide.frag", "", 120);
  return shader->get();
}

}  // namespace gh
