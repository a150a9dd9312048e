// TBillboard's order and the billboard atlases of a layer: found on disk, or rendered
// from the model's last level of detail in six views and saved beside the model.
#include <GL/glew.h>

#include <algorithm>
#include <array>

#include "assets/batch.h"
#include "assets/dds_writer.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/filesystem.h"
#include "platform/pixmap.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "terrain/billboard.h"
#include "terrain/quadtree.h"
#include "terrain/vegetation.h"

namespace gh {

namespace {

constexpr int kAtlasWidth = 1024, kAtlasHeight = 512, kCell = 256;
constexpr int kRGBA8 = 4;  // CreateTexture format code
// Colour: mip levels averaged by alpha; normals plainly; both clamped at the edges.
constexpr int kColourSaveFlags = kDDSMipmaps | kDDSAlphaWeighted | kDDSClampX | kDDSClampY;
constexpr int kNormalSaveFlags = kDDSMipmaps | kDDSClampX | kDDSClampY;
constexpr int kDXT5 = 5;

// Entry view-1 holds view 1 to 6. x and y are the cell's pixel origin in the 1024 x 512 atlas, so
// each view draws into its own 256 x 256 viewport.
const std::array<BillboardView, 6> kViews = {{
    {0, 0, 0, 0, 0},
    {90, 0, 0, 256, 0},
    {180, 0, 0, 512, 0},
    {270, 0, 0, 768, 0},
    {0, 90, 0, 0, 256},
    {0, 270, 0, 256, 256},
}};

// A file that is there and loads (a damaged one counts as missing).
Ref<TTexture> LoadAtlas(const std::string& path) {
  // Anything but a regular file fails before a load is tried; a null from LoadTexture for an
  // unreadable file is passed on the same way.
  if (FileType(path) != kFileRegular) return nullptr;
  return LoadTexture(path, 0);
}

int SaveAtlas(TTexture* texture, const std::string& path, int flags) {
  // No pixmap gives 0, the same as a failed SaveDDS, which sends SaveAtlasWithFallback to its
  // second path.
  Ref<TPixmap> pixels = texture->GetPixels(0, 0);
  return pixels ? SaveDDS(pixels.get(), path, kDXT5, flags) : 0;
}

// Beside the model, else under Materials/Billboards (made when missing); a second
// failure is silent: the atlas in memory serves this run.
void SaveAtlasWithFallback(TTexture* texture, const std::string& modelPath, bool normal) {
  const int flags = normal ? kNormalSaveFlags : kColourSaveFlags;
  // A save beside the model that succeeds ends here; only a failure creates folders, parent first.
  if (SaveAtlas(texture, BillboardAtlasPath(modelPath, 0, normal), flags)) return;
  for (const char* folder : {"Materials", "Materials/Billboards"})
    if (FileType(folder) != kFileDirectory) CreateDir(folder);
  SaveAtlas(texture, BillboardAtlasPath(modelPath, 1, normal), flags);
}

// What the atlas render changes in the middle of a camera pass, put back afterwards.
class SavedDrawState {
public:
  // Both matrix stacks are pushed here and popped in the destructor, so the atlas render can load
  // its own matrices; MODELVIEW is left current.
  SavedDrawState() {
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_FRONT_FACE, &frontFace_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
    depthTest_ = glIsEnabled(GL_DEPTH_TEST);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Held by Ref, so the camera pass's buffer is still there to rebind when the atlas buffer is
    // done.
    buffer_ = currentbuffer;
  }
  ~SavedDrawState() {
    if (buffer_) SetBuffer(buffer_.get());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glFrontFace(GLenum(frontFace_));
    glDepthMask(depthMask_);
    if (depthTest_)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
  }
  SavedDrawState(const SavedDrawState&) = delete;
  SavedDrawState& operator=(const SavedDrawState&) = delete;

private:
  GLint viewport_[4] = {};
  GLint frontFace_ = GL_CW;
  GLboolean depthMask_ = GL_TRUE, depthTest_ = GL_TRUE;
  GLfloat clear_[4] = {};
  Ref<TBuffer> buffer_;
};

}  // namespace

int TBillboard::Compare(Object* other) {
  auto* b = DownCast<TBillboard>(other);
  // A non-billboard other counts as distance 0. For example, 5 against 3 gives 1, and 2 against 2
  // gives 0.
  const float o = b ? b->distancetocamera : 0;
  if (distancetocamera > o) return 1;
  if (distancetocamera < o) return -1;
  return 0;
}

AABBf SurfacesBox(const std::vector<Ref<TSurface>>& surfaces) {
  AABBf box;
  for (size_t i = 0; i < surfaces.size(); ++i) {
    const AABBf b = surfaces[i]->aabb->Value();
    // The first box is taken as it is, not added to the default one, so the union never takes in
    // the default box; with no surfaces, the default box is returned.
    if (i == 0)
      box = b;
    else
      box.Add(b);
  }
  box.Update();
  return box;
}

// Views out of range are clamped: 0 reads view 1 and 9 reads view 6.
const BillboardView& BillboardAtlasView(int view) { return kViews[size_t(std::clamp(view, 1, 6) - 1)]; }

std::string BillboardAtlasPath(const std::string& modelPath, int choice, bool normal) {
  const char* suffix = normal ? "_billboarddot3.dds" : "_billboard.dds";
  // For models/pine.x this gives models/pine_billboard.dds, and choice 1 gives
  // Materials/Billboards/pine_billboard.dds.
  if (choice == 0) return StripExt(modelPath) + suffix;
  return "Materials/Billboards/" + StripExt(StripDir(modelPath)) + suffix;
}

int AcquireBillboardAtlases(TQuadTree* tree, TVegetationLayer& layer) {
  if (layer.vegetationobject.empty() || !GraphicsOpen()) return 0;
  Ref<TTexture>* atlas = layer.billboardtexture.data();
  // Choice runs outer and a found atlas is kept, so colour and normal may come from different
  // folders, for example colour beside the model and normal under Materials/Billboards.
  for (int choice = 0; choice < 2; ++choice)
    for (int normal = 0; normal < 2; ++normal)
      if (!atlas[normal]) atlas[normal] = LoadAtlas(BillboardAtlasPath(layer.path, choice, normal != 0));
  if (atlas[0] && atlas[1]) return 1;
  // If either atlas is missing, both are made anew and a loaded one is dropped, so a rendered
  // atlas is never paired with a loaded one.
  atlas[0] = CreateTexture(kAtlasWidth, kAtlasHeight, kRGBA8);
  atlas[1] = CreateTexture(kAtlasWidth, kAtlasHeight, kRGBA8);
  if (!atlas[0] || !atlas[1]) return 0;
  Print("Generating billboard textures for \"" + StripDir(layer.path) + "\"...");
  // The surfaces of the last vegetationobject entry are rendered; the render's result is not
  // checked.
  RenderVegetationBillboards(tree, layer.vegetationobject.back()->surface, atlas[0].get(), atlas[1].get());
  SaveAtlasWithFallback(atlas[0].get(), layer.path, false);
  SaveAtlasWithFallback(atlas[1].get(), layer.path, true);
  for (const Ref<TTexture>& t : layer.billboardtexture) {
    t->GenMipMaps();
    t->SetFilter(1);
  }
  return 1;
}

int RenderVegetationBillboards(TQuadTree*, const std::vector<Ref<TSurface>>& surfaces, TTexture* colour,
                               TTexture* normal) {
  if (!GraphicsOpen() || !colour || !normal) return 0;
  SavedDrawState saved;
  Ref<TBuffer> buffer = CreateBuffer(kAtlasWidth, kAtlasHeight, 3);
  // Colour goes to output 0 and normal to output 1; on any failure, saved still restores the state
  // when the function returns.
  if (!buffer || !SetColorBuffer(buffer.get(), colour, 0) || !SetColorBuffer(buffer.get(), normal, 1)) return 0;
  SetBuffer(buffer.get());

  const AABBf box = SurfacesBox(surfaces);
  const float r = LargestHalfExtent(box);
  // The instance matrix of the draw: the identity moved to the box centre, whose fourth
  // row (the instance colour) is white.
  Mat4f m = Mat4f::Identity();
  m.tx = -box.cx, m.ty = -box.cy, m.tz = -box.cz;
  m.iw = m.jw = m.kw = m.tw = 1;
  Ref<TBatch> batch = New<TBatch>();
  for (int view = 1; view <= 6; ++view) {
    const BillboardView& v = kViews[size_t(view - 1)];
    glFrontFace(GL_CCW);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glViewport(v.x, v.y, kCell, kCell);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    if (view == 1) {
      glClearColor(0, 0, 0, 0);
      // glClear ignores the viewport, so the whole 1024 x 512 buffer is cleared only before the
      // first cell; a clear at a later view would erase cells already drawn. The cells don't
      // overlap, so one depth clear serves all six.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // A model without extent has nothing to show.
    if (r > 0 && std::isfinite(r)) {
      // r is the box's largest half extent. All six rotations are multiples of 90 degrees, so they
      // map the box's axes onto axes and every view's extents stay within r. The square [-r, r]
      // therefore holds the model, and the depth range of 2r each way holds it with room to spare.
      glOrtho(-r, r, -r, r, -2 * r, 2 * r);
      Mat4f rotation = Mat4f::FromYawPitchRoll(v.yaw, v.pitch, v.roll);
      rotation.jx = -rotation.jx, rotation.jy = -rotation.jy, rotation.jz = -rotation.jz;
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glScalef(1, 1, -1);
      glMultMatrixf(rotation.Inverse().data());
      for (const Ref<TSurface>& s : surfaces) {
        // The batch is cleared before each surface, so every draw carries the single instance m.
        batch->Clear();
        batch->AddInstances(m.data(), 1);
        batch->Draw(s.get(), 0);
      }
      batch->Clear();
      SetShader(nullptr);
      glPopMatrix();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Depth writes end off after each view; the next view turns them back on, and saved restores
    // the caller's mask.
    glDepthMask(GL_FALSE);
  }
  // The atlas buffer is freed before saved's destructor rebinds the previous buffer.
  buffer->Free();
  return 0;
}

}  // namespace gh
