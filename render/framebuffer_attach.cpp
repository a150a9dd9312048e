/*
 * Attaches textures to the bound GL_FRAMEBUFFER_EXT. Attachable accepts only valid 1D, 2D and
 * cube-map textures. AttachTexture calls the glFramebufferTexture variant that matches the
 * texture's target, or detaches by attaching texture name 0.
 */
#include "render/framebuffer_attach.h"

#include <GL/glew.h>

#include "assets/texture.h"

namespace gh {

bool Attachable(TTexture* texture) {
  if (!texture || !texture->IsValid()) return false;
  const int target = texture->Target();
  return target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP;
}

void AttachTexture(unsigned attachment, TTexture* texture, int face) {
  if (!texture) {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, 0, 0);
    return;
  }
  if (texture->reference) texture->reference->passtexture = true;
  const GLuint name = GLuint(texture->Index());
  switch (texture->Target()) {
    case GL_TEXTURE_2D: glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, name, 0); break;
    // A texture one texel high is one-dimensional; it still makes a buffer one row high.
    case GL_TEXTURE_1D: glFramebufferTexture1DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_1D, name, 0); break;
    default:
      // Any other target is treated as a cube map, and the face wraps into 0 to 5 even when
      // negative: face -1 gives (-1 + 6) % 6 = 5, negative z, and face 7 gives 1.
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment,
                                GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (face % 6 + 6) % 6), name, 0);
      break;
  }
}

}  // namespace gh
