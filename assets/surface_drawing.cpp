// TSurface drawing: GPU buffers for every array, the client-array set-up of the normal
// and the shadow pass, and the draw call with its counters.
#include <GL/glew.h>

#include "assets/surface.h"
#include "foundation/engine_globals.h"

int gh::shadowpass = 0;

namespace gh {

namespace {

void EnableIf(TVertexArray* a) {
  if (a) a->Enable();
}
void DisableIf(TVertexArray* a) {
  if (a) a->Disable();
}

}  // namespace

int TSurface::Lock() {
  if (indicearray) indicearray->Lock();
  for (TVertexArray* a :
       {vertexarray.get(), normalarray.get(), texcoordarray[0].get(), texcoordarray[1].get(), colorarray.get(),
        tangentarray.get(), binormalarray.get(), boneindicearray.get(), boneweightarray.get()})
    if (a) a->Lock();
  soundness_ = Soundness::kUnknown;  // the buffers now hold what the banks hold
  return 0;
}

int TSurface::Unlock() {
  if (indicearray) indicearray->Unlock();
  for (TVertexArray* a :
       {vertexarray.get(), normalarray.get(), texcoordarray[0].get(), texcoordarray[1].get(), colorarray.get(),
        tangentarray.get(), binormalarray.get(), boneindicearray.get(), boneweightarray.get()})
    if (a) a->Unlock();
  return 0;
}

int TSurface::Draw() {
  DrawBegin();
  DrawMid();
  DrawEnd();
  return 0;
}

// The arrays of a draw in their order: positions, normals, texture sets 0 and 1, colours,
// tangents, binormals, then the index array, bone indices and bone weights.
template <class VertexFn, class IndexFn>
void TSurface::EachDrawArray(VertexFn vertex, IndexFn index) {
  for (TVertexArray* a : {vertexarray.get(), normalarray.get(), texcoordarray[0].get(), texcoordarray[1].get(),
                          colorarray.get(), tangentarray.get(), binormalarray.get()})
    if (a) vertex(a);
  if (indicearray) index(indicearray.get());
  for (TVertexArray* a : {boneindicearray.get(), boneweightarray.get()})
    if (a) vertex(a);
}

int TSurface::DrawIndexCount(const void** indices) const {
  *indices = nullptr;
  if (!indicearray) return 0;
  // Indices appended since the last Lock are not in the buffer yet: draw what it holds.
  if (indicearray->buffer != 0 && indicearray->IndexSize() > 0)
    return indicearray->buffersize / indicearray->IndexSize();
  *indices = indicearray->data->Buf();
  return indicearray->Count();
}

int TSurface::DrawBegin() {
  EachDrawArray([](TVertexArray* a) { a->Enable(); }, [](TElementArray* e) { e->Enable(); });
  return 0;
}

int TSurface::DrawMid() {
  if (!Sound()) return 0;
  int count;
  if (!indicearray) {
    count = CountVertices();
    glDrawArrays(static_cast<GLenum>(Mode), 0, count);
  } else {
    const void* p = nullptr;
    count = DrawIndexCount(&p);
    glDrawElements(static_cast<GLenum>(indicearray->mode), count, static_cast<GLenum>(indicearray->type_), p);
  }
  (shadowpass != 0 ? shadowtrisrendered : trisrendered) += count;
  return 0;
}

int TSurface::DrawEnd() {
  EachDrawArray([](TVertexArray* a) { a->Disable(); }, [](TElementArray* e) { e->Disable(); });
  return 0;
}

int TSurface::ShadowBegin(int textured) {
  EnableIf(vertexarray.get());
  if (indicearray) indicearray->Enable();
  EnableIf(colorarray.get());
  if (textured != 0) EnableIf(texcoordarray[0].get());
  EnableIf(boneindicearray.get());
  EnableIf(boneweightarray.get());
  return 0;
}

int TSurface::ShadowEnd() {
  DisableIf(vertexarray.get());
  if (indicearray) indicearray->Disable();
  DisableIf(colorarray.get());
  DisableIf(texcoordarray[0].get());
  DisableIf(boneindicearray.get());
  DisableIf(boneweightarray.get());
  return 0;
}

}  // namespace gh
