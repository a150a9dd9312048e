#pragma once
// The guide shader ("abstract::guide.vert" and "abstract::guide.frag"): lines in the
// current colour, for the debug drawing of cameras, octree nodes and light volumes.
namespace gh {

class TShader;

// Loaded at first use and kept for the run; Null (and tried again next time) when it
// cannot be loaded.
TShader* GuideShader();

}  // namespace gh
