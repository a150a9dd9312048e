#pragma once
// TLight: a camera that renders its own shadow maps, the base of the three light kinds
// (render/point_light.h, spot_light.h, directional_light.h). A light's colour is its
// entity colour (an alpha above 0 turns specular light on); texture slot 0 of its
// material is its projected light texture. The base holds what the kinds share: range,
// cone angles, shadow buffers and size, shadow offsets and softness, the shadow mode
// bits, the meshes whose shadows the light draws (affectedMeshes, kept on both sides
// with the meshes' affectedLights: assets/mesh_light.h), the dirty flags that decide
// when a shadow map is drawn again, and the intensity callback (id 101).
//
// A light joins the front of its world's lights list (and, as a camera, its cameras
// list, where the world's render and the light pass skip it). A bare TLight (made by a
// script's NewTLight) keeps the camera's class code, joins no light queue and is never
// drawn; asking it for buffers is a script error.
//
// Shadow mode bits of a light (castshadows, 3 at start): 1 draws dynamic casters (mesh
// bit 1), 2 static casters (mesh bit 2), 4 keeps the static casters' shadows in a cache
// of their own (point and spot lights), 8 colours shadows with the depth-sorted objects.
//
// Bad input: a range that is not finite or not above the near range (0.1), and cone
// angles that are not finite or with the outer one outside (0, 90), leave the light
// unchanged with a warning; a light whose fields a script set so anyway lights and
// casts nothing. Shadow-map sizes below 2 are refused. Offset indices outside 0 to 3
// write nothing and read 0; arrays a script shortened are never read past their end.
#include <vector>

#include "assets/mesh.h"
#include "assets/mesh_light.h"
#include "assets/texture.h"
#include "render/buffer.h"
#include "render/camera.h"

namespace gh {

class TBuffer;
class TLight;
class TMesh;
class TTexture;

// The intensity callback (SetCallback id 101): the light's brightness factor, asked by
// the light pass every frame.
using LightIntensityCallback = float (*)(TLight* light);
inline constexpr int kLightIntensityCallback = 101;

// The global shadow quality 0 to 3 (2 at start); each world render takes a copy for its
// frame (frameshadowquality, foundation/engine_globals.h).
extern int ShadowQuality;

class TLight : public TCamera, public MeshLight {
  GH_OBJECT(TLight, TCamera)

public:
  TLight();
  ~TLight() override;

  // ---- Fields, in the order the class declares them ----------------------------------
  int projectionmode = 0;                                                  // plain data
  Ref<TBuffer> shadowbuffer;                                               // spot and directional lights
  std::vector<Ref<TBuffer>> shadowbuffer2 = std::vector<Ref<TBuffer>>(6);  // coloured shadows
  Ref<TBuffer> staticshadowbuffer;
  int drawShadowNeeded = 1;  // redraw flags, per kind; 0: the shadow map is up to date
  Ref<TLink> link;           // in world.lights (the camera's own link is in world.cameras)
  float range = 10;
  std::vector<float> offset = std::vector<float>(4, 0.0f);     // shadow depth offsets
  std::vector<float> muloffset = std::vector<float>(4, 0.0f);  // factors of the far distance
  int slot = -1;                                               // plain data
  Ref<TTexture> shadowmap;                                     // the depth texture the light pass samples
  int shadowMapResolution = 0;
  std::vector<Ref<TMat4>> projectionMatrix;  // per stage or face, for the light pass
  int castTerrainShadows = 1;
  int castMeshLayerShadows = 1;  // plain data
  Ref<TVec4> specular;           // plain data
  float outerconeangle = 45;
  float innerconeangle = 35;
  float shadowsoftness = 2;  // in shadow-map texels
  int style = 0;             // 1 point, 2 directional, 3 spot
  Ref<TMap> affectedMeshes;  // mesh -> itself
  int inversesquarefalloff = 0;
  int completeUpdateNeeded = 1;
  float intensity = 1.0f;  // rewritten by the light pass every frame
  int static_ = 0;         // plain data (the script name is "static")
  int updatevolumesneeded = 1;
  LightIntensityCallback intensityCallback = nullptr;

  // ---- Operations ----------------------------------------------------------------------
  virtual int GetShadowmapSize();
  // 1 at once for the current size; otherwise stores the size and creates the buffers:
  // 0 (size 0, no buffers: the light casts nothing) when they cannot be made. Sizes
  // below 2 are refused (0, unchanged).
  virtual int SetShadowmapSize(int size);
  virtual int CalculateProjectionMatrix();
  // Builds the three shared light-volume surfaces once per process (world construction).
  static int InitQuerySurfaces();
  virtual int DoNewStuff();
  // Records that the shadow map must be drawn again because the mesh changed (Null:
  // everything). The base rule serves directional lights.
  int Refresh(TMesh* mesh) override;
  virtual int AddMesh(TMesh* mesh);
  // Gathers the casters within the light's box again (point and spot lights).
  virtual int UpdateAffectedMeshes();
  virtual int ClearAffectedMeshes();
  // The kind's buffers: 1 when made. A bare TLight has none (a script error).
  virtual int CreateShadowmap();
  // Lets go of every shadow buffer; the next shadow render makes them again.
  virtual void DropShadowBuffers();
  virtual int SetRange(float range);
  virtual float GetRange();
  // Renders the light's shadow maps for the viewing camera (a bare TLight: an error).
  virtual int RenderShadow(TCamera* camera);
  virtual int ForceUpdate();
  virtual int SetConeAngles(float inner, float outer);
  int AffectsMesh(TMesh* mesh) override;
  virtual float VolumeContainsPoint(TVec3* point, float radius);
  // muloffset (which not 0) or offset at index 0 to 3; 0 for other indices.
  virtual float GetShadowOffset(int which, int index);
  virtual int SetShadowOffset(float offset, float muloffset, int index);

  // ---- Overrides -------------------------------------------------------------------------
  int FreeOne() override;
  int ShowUpdateOne() override;
  int DoUpdateMatrixStuff() override;
  int DrawEnd() override;
  int SetShadowMode(int mode, int recursive) override;
  int SetCallback(AnyEntityCallback function, int id) override;
  // The shadow-map size (through SetShadowmapSize), the cone angles and the shadow
  // softness, then the camera's part.
  int CopyTo(TEntity* target, int recursive) override;

  // ---- MeshLight -------------------------------------------------------------------------
  TMap* AffectedMeshes() override { return affectedMeshes.get(); }

  // ---- For the renderer ------------------------------------------------------------------
  // Whether the light's settings let it light and cast: a finite range above the near
  // range (and, for spot lights, usable cone angles).
  virtual bool Usable() const;
  // The offset arrays' entries 0 to 3, 0 past a shortened array's end.
  float Offset(int index) const;
  float MulOffset(int index) const;
  // projectionMatrix entry i, made when the array is short or the entry Null.
  TMat4* ProjectionMatrixAt(int i);

protected:
  // The clear colour, made again when a script emptied the field.
  TVec4& ClearColour();
  // Draws the queued surfaces into the shadow map and empties their batches.
  void DrawShadowBatches();
  // Draws the terrains' batches the visibility walk queued, when the light casts
  // terrain shadows.
  void DrawTerrainShadows();
  // The cull and level-of-detail point (cullposition, LODPosition) becomes the viewing
  // camera's position, so that shadows follow what the viewer sees.
  void FollowViewer(TCamera* camera);
  // Projection and view into GL for a shadow view (viewport from the top of the
  // current buffer), recorded as the camera's matrices for the shaders.
  void LoadShadowView(const Mat4f& projection, int frontFace);
  // The meshes of affectedMeshes, taken out of the map while a walk goes over them
  // (drawing may free meshes); freed meshes are dropped from the map.
  std::vector<Ref<TMesh>>& AffectedMeshWalk();

  // Set while RenderShadow poses the light per stage or face: the entity's box stays
  // where the light stands.
  bool posing_ = false;

private:
  std::vector<Ref<TMesh>> walk_;
};

// The light pass's brightness of a light: its callback's value (0 when not finite), or
// 1.0 without one.
float GetLightIntensity(TLight* light);

// The three shared light-volume surfaces (built by InitQuerySurfaces; Null before).
TSurface* LightConeSurface();
TSurface* LightSphereSurface();
TSurface* LightPyramidSurface();

}  // namespace gh
