#include "engine/engine_module.h"

// The one place that names every subsystem. engine/ sits above all of them (only app/
// is higher), so a subsystem joins the start-up here and nowhere else:
//   1. include its header below;
//   2. fill the function of its row in the table where it starts (module start-ups in
//      kImportedModules, kAudioModuleSteps or kSupportModuleSteps; classes and their
//      class-level state in kEngineClasses; loaders, holders and tables after the
//      classes in kAfterClassSteps). The header explains each table.
// Rows never move: their order is the engine's start-up order. Lower folders never
// include this file; they offer hooks instead.

#include <enet/enet.h>

#include <cstdlib>

#include "assets/batch.h"
#include "assets/format_loaders.h"
#include "assets/gmf_file.h"
#include "assets/material.h"
#include "assets/mesh.h"
#include "assets/mesh_reference.h"
#include "assets/model.h"
#include "assets/model_reference.h"
#include "assets/shader.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "assets/vertex_array.h"
#include "audio/audio_sample.h"
#include "audio/reverb.h"
#include "audio/sound.h"
#include "engine/engine_boundaries.h"
#include "foundation/abstract_file_system.h"
#include "foundation/app_time.h"
#include "foundation/container.h"
#include "foundation/embedded_files.h"
#include "foundation/engine_globals.h"
#include "foundation/global_variables.h"
#include "foundation/log.h"
#include "math/math_module.h"
#include "net/client.h"
#include "net/packet.h"
#include "net/server.h"
#include "physics/body.h"
#include "physics/body_ref.h"
#include "physics/collision_types.h"
#include "physics/controller.h"
#include "physics/joint.h"
#include "physics/shape.h"
#include "physics/vehicle.h"
#include "platform/incbin.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/camera.h"
#include "render/corona.h"
#include "render/directional_light.h"
#include "render/draw2d.h"
#include "render/emitter.h"
#include "render/font.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/bone.h"
#include "scene/entity_message.h"
#include "scene/group.h"
#include "scene/listener.h"
#include "scene/octree.h"
#include "scene/pick_result.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "script/flip_hook.h"
#include "script/glue.h"
#include "script/list_enum.h"
#include "script/lua_error.h"
#include "script/lua_state.h"
#include "script/lua_stream.h"
#include "terrain/sector.h"
#include "terrain/terrain.h"
#include "terrain/terrain_batch.h"
#include "terrain/terrain_layer.h"

namespace gh {

namespace {

void RegisterEmbeddedFiles(const EmbeddedFileList& list) {
  for (size_t i = 0; i < list.count; ++i) RegisterIncbin(list.files[i].name, list.files[i].data, list.files[i].size);
}

void StartENet() {
  static bool started = false;
  if (started) return;
  started = true;
  // Cannot fail on this platform; hosts report their own failures when created.
  if (enet_initialize() == 0) std::atexit(enet_deinitialize);
}

void RegisterNoiseTexture() { RegisterEmbeddedFiles(kNoiseTextureFiles); }

template <class Loader, class Base>
Ref<Loader> MakeLoader(LoaderRegistry<Base>& registry, const char* extension) {
  Ref<Loader> loader = New<Loader>();
  loader->extension = extension;
  registry.Register(extension, loader);
  return loader;
}

void RegisterFormatLoaders() {
  MakeLoader<TDDSTextureLoader>(TextureLoaders(), "dds");
  // One raw loader serves all three height-field extensions.
  Ref<TRAWTextureLoader> raw = MakeLoader<TRAWTextureLoader>(TextureLoaders(), "raw");
  TextureLoaders().Register("r16", raw);
  TextureLoaders().Register("r32", raw);
  MakeLoader<TGMFMeshLoader>(MeshLoaders(), "gmf");
}

void RegisterMaterialLoader() { MakeLoader<TMatMaterialLoader>(MaterialLoaders(), "mat"); }

void AddScriptFlipHook() {
  AddFlipHook([](void*) { CallFlipHook(); }, nullptr, 0);
}

void RegisterAudioSamples() { RegisterClass(TAudioSample::StaticClass()); }

void RegisterSoundClasses() {
  for (const ClassInfo* c : {TSource::StaticClass(), TSoundReference::StaticClass(), TSound::StaticClass()})
    RegisterClass(c);
}

// Started in this order by the audio module, which is how the engine reaches the
// abstract file system (with its zip streams) and the application timer.
constexpr StartupStep kAudioModuleSteps[] = {
    {"platform core", NothingToStart},
    {"audio samples", RegisterAudioSamples},
    {"WAV loader", NothingToStart},  // the readers are built into LoadAudioSample,
    {"Ogg loader", NothingToStart},  // which picks one by the file's leading bytes
    {"lists", NothingToStart},
    {"console stream", NothingToStart},                                // the standard stream is made on first use
    {"abstract file system", [] { InitAbstractFileSystemModule(); }},  // starts the zip engine and zip streams first
    {"application timer", [] { InitAppTimeModule(); }},
    {"reverb presets", BuildReverbPresets},
    {"audio library binding", NothingToStart},  // binds nothing until CreateWorld loads the library
    {"sound classes", RegisterSoundClasses},
    {"sound cache", CreateSoundCache},
};

constexpr StartupStep kSupportModuleSteps[] = {
    {"platform core", NothingToStart},
    {"noise texture", RegisterNoiseTexture},
    {"GL utility functions", NothingToStart},                   // capabilities are read once a context exists
    {"solid primitives", [] { InitSolidPrimitivesModule(); }},  // the math classes register here
    {"collision shapes", NothingToStart},                       // the shape world is made by the first shape
    {"occlusion queries", NothingToStart},                      // the pool of query names starts empty
    {"TGA writer", NothingToStart},                             // the image writers keep no state
    {"DDS writer", NothingToStart},
    {"BMP writer", NothingToStart},
    {"physics library support", NothingToStart},  // binds nothing until CreateWorld loads the library
    {"element arrays", NothingToStart},           // vertex and element arrays keep no class state
    {"byte comparison", NothingToStart},
    {"global variables", [] { InitGlobalVariablesModule(); }},
    {"joint library binding", NothingToStart},    // loads nothing; the library is loaded on first use
    {"physics library records", NothingToStart},  // record classes need no start-up
};

// The image readers are built into the pixmap loader, which tries them newest first
// as this order registers them: BMP, then TGA, PNG and JPEG.
constexpr StartupStep kImportedModules[] = {
    {"platform core", NothingToStart},
    {"OpenGL graphics driver", NothingToStart},  // the window system starts with the window
    {"JPEG loader", NothingToStart},
    {"PNG loader", NothingToStart},
    {"TGA loader", NothingToStart},
    {"ENet", StartENet},
    {"reflection", NothingToStart},
    {"BMP loader", NothingToStart},
    {"audio samples", RegisterAudioSamples},
    {"process launching", NothingToStart},
    {"GL extension loading", NothingToStart},  // bound by the renderer start-up once a context is current
    {"binding kit", NothingToStart},           // its hand-over lists are made by the first hand-over
    {"log stream", [] { InitLogModule(); }},
    {"audio module", [] { InitAudioModule(); }},
    {"engine support module", [] { InitEngineSupportModule(); }},
};

// Rows with class-level state still to be filled by their subsystems: TBatch (12 texture
// slots). The terrain's default scale is the initial value of currentterrainscale; its
// patch surfaces are made by the first terrain. The lights keep their class-level state
// (volume surfaces, shader table) themselves.
constexpr ClassStep kEngineClasses[] = {
    {"TGMFNode", nullptr, &TGMFNode::StaticClass},
    {"TPick", nullptr, &TPick::StaticClass},
    {"TDDSTextureLoader", nullptr, &TDDSTextureLoader::StaticClass},
    {"IDDSInfo", nullptr, nullptr},
    {"TRAWTextureLoader", nullptr, &TRAWTextureLoader::StaticClass},
    {"TGMFMeshLoader", nullptr, &TGMFMeshLoader::StaticClass},
    {"TEntityInfo", nullptr, nullptr},
    {"TEntityMessage", nullptr, &TEntityMessage::StaticClass},
    {"TVertexArray", nullptr, &TVertexArray::StaticClass},
    {"TGLFontInfo", nullptr, &TGLFontInfo::StaticClass},
    {"TGLFont", nullptr, &TGLFont::StaticClass},
    {"TLuaError", nullptr, &TLuaError::StaticClass},
    {"TLuaState", nullptr, &TLuaState::StaticClass},
    {"TLuaStream", nullptr, &TLuaStream::StaticClass},
    {"TListEnumClassless", nullptr, nullptr},
    {"TListEnumWrapper", nullptr, &TListEnumWrapper::StaticClass},
    {"TLuaMethods", nullptr, nullptr},
    {"TJoint", nullptr, &TJoint::StaticClass},
    {"TJointCustomBall", nullptr, &TJointCustomBall::StaticClass},
    {"TJointCorkscrew", nullptr, &TJointCorkscrew::StaticClass},
    {"TJointUniversal", nullptr, &TJointUniversal::StaticClass},
    {"TJointCustom", nullptr, &TJointCustom::StaticClass},
    {"TJointFixed", nullptr, &TJointFixed::StaticClass},
    {"TTerminal", nullptr, &TTerminal::StaticClass},
    {"TServer", nullptr, &TServer::StaticClass},
    {"TClient", nullptr, &TClient::StaticClass},
    {"TPacket", nullptr, &TPacket::StaticClass},
    {"TJointCustom6DOF", nullptr, &TJointCustom6DOF::StaticClass},
    {"TJointCustom6DOFHinge", nullptr, &TJointCustom6DOFHinge::StaticClass},
    {"TJointCustomSlider", nullptr, &TJointCustomSlider::StaticClass},
    {"TVehicle", nullptr, &TVehicle::StaticClass},
    {"TTire", nullptr, &TTire::StaticClass},
    {"TBuffer", nullptr, &TBuffer::StaticClass},
    {"TMeshReference", [] { MeshReferenceMap(); }, &TMeshReference::StaticClass},
    {"TModelRef", [] { ModelReferenceMap(); }, &TModelRef::StaticClass},
    {"TMeshLoader", [] { MeshLoaders(); }, &TMeshLoader::StaticClass},
    {"TTextureLoader", [] { TextureLoaders(); }, &TTextureLoader::StaticClass},
    {"TMaterialLoader", [] { MaterialLoaders(); }, &TMaterialLoader::StaticClass},
    {"TMatMaterialLoader", nullptr, &TMatMaterialLoader::StaticClass},
    {"TTexture", nullptr, &TTexture::StaticClass},
    {"TTextureReference", [] { TextureReferenceMap(); }, &TTextureReference::StaticClass},
    {"TWorld", nullptr, &TWorld::StaticClass},  // its collision-event store and overlap tables are static (physics/)
    {"TBatch", nullptr, &TBatch::StaticClass},
    {"TMaterial", [] { MaterialReferenceMap(); }, &TMaterial::StaticClass},
    {"TMaterialReference", nullptr, &TMaterialReference::StaticClass},
    {"TSurface", nullptr, &TSurface::StaticClass},
    {"TShader", [] { shadercache(); }, &TShader::StaticClass},
    {"TUniform", nullptr, &TUniform::StaticClass},
    {"TAttribute", nullptr, &TAttribute::StaticClass},
    {"TShaderReference", nullptr, &TShaderReference::StaticClass},
    {"TContainer", nullptr, &TContainer::StaticClass},
    {"TTerrainBatch", nullptr, &TTerrainBatch::StaticClass},
    {"TGroup", nullptr, &TGroup::StaticClass},
    {"TController", nullptr, &TController::StaticClass},
    {"TVegetationObject", nullptr, nullptr},
    {"TVegetationLayer", nullptr, nullptr},
    {"TQuadTree", nullptr, nullptr},
    {"TQuadTreeNode", nullptr, nullptr},
    {"TQuadTreeLeaf", nullptr, nullptr},
    {"TBillboard", nullptr, nullptr},
    {"TCoronaCameraLink", nullptr, &TCoronaCameraLink::StaticClass},
    {"TCorona", nullptr, &TCorona::StaticClass},
    {"TOctreeNode", nullptr, &TOctreeNode::StaticClass},
    {"TEntity", nullptr, &TEntity::StaticClass},
    {"TAnimation", nullptr, &TAnimation::StaticClass},
    {"TSequence", nullptr, &TSequence::StaticClass},
    {"TBone", nullptr, &TBone::StaticClass},
    // Particles move once per physics step of the world update (the render boundary).
    {"TEmitter", nullptr, &TEmitter::StaticClass},
    {"TParticle", nullptr, nullptr},
    {"TBody", nullptr, &TBody::StaticClass},
    {"TBodyRef", [] { bodyrefcache(); }, &TBodyRef::StaticClass},
    {"TZSortObject", nullptr, &TZSortObject::StaticClass},
    {"TEdge", nullptr, &TEdge::StaticClass},
    {"TCamera", nullptr, &TCamera::StaticClass},
    {"TPivot", nullptr, &TPivot::StaticClass},
    // Moved meshes find their lights again at the next render (the asset boundary).
    {"TMesh", nullptr, &TMesh::StaticClass},
    {"TLight", nullptr, &TLight::StaticClass},
    {"TPointLight", nullptr, &TPointLight::StaticClass},
    {"TSpotLight", nullptr, &TSpotLight::StaticClass},
    {"TDirectionalLight", nullptr, &TDirectionalLight::StaticClass},
    {"tempthingie", nullptr, nullptr},
    {"TTerrain", nullptr, &TTerrain::StaticClass},
    {"TSector", nullptr, &TSector::StaticClass},
    {"TTerrainLayer", nullptr, &TTerrainLayer::StaticClass},
    {"TListener", nullptr, &TListener::StaticClass},
    {"TModel", nullptr, &TModel::StaticClass},
};

constexpr StartupStep kAfterClassSteps[] = {
    {"command holders", nullptr},                                      // TListEnumClassless and TLuaMethods instances
    {"binding registrations, pre-init", RegisterEngineGluePreInit},    // the engine's methods and fields
    {"binding registrations, post-init", RegisterEngineGluePostInit},  // the engine's constructor globals
    {"2D drawing colour and scale", CreateDrawingState},               // (1, 1, 1, 1) and (1, 1)
    {"texture and mesh loaders", RegisterFormatLoaders},
    {"collision-response table", [] { ClearCollisions(); }},  // nothing collides until a script says so
    {"back buffer", CreateBackBuffer},  // the TBuffer of the window's frame buffer; it becomes current
    {"material loader", RegisterMaterialLoader},
    {"render-buffer texture slots", CreateBoundTextureTable},  // 2 x 32
    {"flip hook", AddScriptFlipHook},
    {"stipple mask", FillStippleMask},
};

void AddPending(std::vector<std::string>& out, const char* prefix, std::span<const StartupStep> steps) {
  for (const StartupStep& s : steps)
    if (!s.run) out.push_back(std::string(prefix) + s.name);
}

}  // namespace

int InitAudioModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  RunStartupSteps(kAudioModuleSteps);
  return 0;
}

int InitEngineSupportModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  RunStartupSteps(kSupportModuleSteps);
  return 0;
}

int InitEngineModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  RegisterEmbeddedFiles(kEngineEmbeddedFiles);
  RunStartupSteps(kImportedModules);
  RunClassSteps(kEngineClasses);
  RunStartupSteps(kAfterClassSteps);
  // Not a start-up step of its own: the lower layers' boundaries get their answers.
  ConnectBoundaries();
  return 0;
}

std::span<const ClassStep> EngineClassSteps() { return kEngineClasses; }

std::vector<std::string> PendingStartupSteps() {
  std::vector<std::string> pending;
  AddPending(pending, "", kImportedModules);
  AddPending(pending, "audio module: ", kAudioModuleSteps);
  AddPending(pending, "engine support module: ", kSupportModuleSteps);
  for (const ClassStep& c : kEngineClasses)
    if (!c.classInfo) pending.push_back(std::string("class ") + c.name);
  AddPending(pending, "", kAfterClassSteps);
  return pending;
}

}  // namespace gh
