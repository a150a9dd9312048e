#pragma once
// Attaching textures to the bound framebuffer object (GL_FRAMEBUFFER_EXT): a texture
// by its own target (a cube map by the face given, 0 to 5 from positive x), or nothing.
namespace gh {

class TTexture;

// attachment: GL_COLOR_ATTACHMENTn_EXT or GL_DEPTH_ATTACHMENT_EXT. A Null texture
// empties the attachment.
void AttachTexture(unsigned attachment, TTexture* texture, int face);

// Textures that can be attached: 1D, 2D and cube-map textures with a GL texture name.
bool Attachable(TTexture* texture);

}  // namespace gh
