#pragma once
// The 2D drawing state: the colour of every 2D primitive (`drawcolor`, also the colour
// buffers are cleared to) and the texture coordinates at the far corner of a drawn
// rectangle (`texcoordextent`). Both are made by the engine start-up and are
// independent of worlds and buffers.
namespace gh {

class TVec4;

// Makes the colour (1, 1, 1, 1) and the extent (1, 1).
void CreateDrawingState();

// Copies the four components into the drawing colour.
int SetColor(TVec4* colour);
int SetColorf(float red, float green, float blue, float alpha);

}  // namespace gh
