#pragma once
// Globals shared between subsystems, one spelling each. A subsystem that owns one of
// these defines it in its own source file, unless a lower layer reads it too: then it
// is defined in foundation/engine_globals.cpp. Everything else reads it through here.
#include <string>

#include "platform/object.h"

struct TNewtonWorld;

namespace gh {

class TWorld;

// World module (scene/world_commands.cpp).
extern Ref<TWorld> currentworld;  // the world commands act on; Null when none
extern int physicsquality;        // solver model of new worlds and of every update
extern float worldtimescale;      // factor of every world update's step (1.0)
extern int modeldetail;           // the models' level-of-detail bias (ModelDetail)
// Vertices or indices drawn outside shadow-map passes and into shadow maps; the draws
// add to them, TrisRendered reads and resets them.
extern int trisrendered, shadowtrisrendered;
// The shadow-quality setting latched by each world render for the deferred light pass.
extern int frameshadowquality;

// Scene graph (scene/scene_globals.cpp).
// 1 while a world update synchronises bodies and runs its scripts: matrix setters then
// write nothing back to the physics bodies.
extern int worldupdating;
// While 0, entity cull tests skip their frustum tests: the group walk clears it inside
// a group that lies wholly in the frustum.
extern int frustumtestflag;
// Render-pass counter: each camera pass and each shadow pass adds 1; entity cull
// results are cached for one value. Advanced by the renderer.
extern int CullTick;
// The occlusion-culling switch (OcclusionCulling); 0 turns queries and occlusion off.
extern int occlusioncullingenabled;
// The scene-graph debug switch (DebugSceneGraph): the octree draws the nodes it enters.
extern int debugscenegraph;

// Renderer capabilities, set once by the renderer start-up (render/renderer_startup.cpp);
// the scene graph reads them, so they are defined in foundation/engine_globals.cpp.
extern int RendererStarted;
extern int ShaderModel4Supported;
extern int InstancingSupported;
extern int DrawBuffers2Supported;
extern int ConditionalRenderSupported;  // nothing sets it; reads 0
extern int InstancingMode;              // 0, or 2 with hardware instancing
extern int MaxBatchSize;                // instances per batched draw
// 1 while lights draw shadow maps (the lights set it): surface draws then add to
// shadowtrisrendered instead of trisrendered (assets/surface_drawing.cpp).
extern int shadowpass;

// Render buffers (render/buffer.cpp).
class TBuffer;
extern Ref<TBuffer> currentbuffer;   // the buffer drawing goes to; Null before the first buffer
extern Ref<TBuffer> backbuffer;      // the window's back buffer, made by the engine start-up
extern std::string lastbuffererror;  // why CheckStatus last found a framebuffer incomplete
extern int wireframe;                // non-zero: the camera pass draws polygons as lines

// 2D drawing (render/draw2d.cpp), made by the engine start-up.
class TVec2;
class TVec4;
extern Ref<TVec4> drawcolor;       // colour of every 2D primitive and of buffer clears
extern Ref<TVec2> texcoordextent;  // texture coordinates at the far corner of DrawRect

// Physics (physics/shape.cpp): the physics-library world that owns every collision
// shape; null until the first TShape or TSurface makes it (EnsureShapeWorld).
extern TNewtonWorld* shapeworld;

// The engine's Lua state (script/lua_state.h); Null until InitScripting has run.
class TLuaState;
extern Ref<TLuaState> GlobalLuaState;

// Shaders (assets/shader.cpp). The bound program's handle (Null when none), and the
// values the engine uniforms read at each enable: the material's shading values (set
// by material Enable and Disable), the vegetation layer being drawn (set by the
// vegetation pass) and the terrain being drawn (set by the terrain drawing).
class TShader;
extern Ref<TShader> currentshader;
extern float shaderbumpscale, shaderspecular, shadergloss;
extern float shadervegetationviewdistance, shadervegetationheight;
extern float currentterrainscale[3];
extern float currentterrainsize;

// Occlusion queries: the query shader (vertex stage only) and the query box, a unit
// cube's surface of positions and indices that query draws scale onto the box tested.
// The renderer start-up makes both (render/renderer_startup.cpp, which defines the
// shader); the box is defined with the batches (assets/batch_draw.cpp), which draw it
// too. Null while the start-up has not made them.
class TSurface;
extern Ref<TShader> QueryShader;
extern Ref<TSurface> QueryBoxSurface;

// Materials: the polygon stipple of stippled materials, 32 rows of 32 bits, filled
// by the engine start-up (engine/engine_module.cpp).
extern unsigned char stipplemask[32][4];

}  // namespace gh
