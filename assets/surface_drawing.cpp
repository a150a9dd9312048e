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
  for (TVertexArray* a : {vertexarray.get(), normalarray.get(), texcoordarray[0].get(), texcoordarray[1].get(),
                          colorarray.get(), tangentarray.get(), binormalarray.get(), boneindicearray.get(),
                          boneweightarray.get()})
    if (a) a->Lock();
  soundness_ = Soundness::kUnknown;  // the buffers now hold what the banks hold
  return 0;
}

int TSurface::Unlock() {
  if (indicearray) indicearray->Unlock();
  for (TVertexArray* a : {vertexarray.get(), normalarray.get(), texcoordarray[0].get(), texcoordarray[1].get(),
                          colorarray.get(), tangentarray.get(), binormalarray.get(), boneindicearray.get(),
                          boneweightarray.get()})
    if (a) a->Unlock();
  return 0;
}

int TSurface::Draw() {
  DrawBegin();
  DrawMid();
  DrawEnd();
  return 0;
}

int TSurface::DrawBegin() {
  EnableIf(vertexarray.get());
  EnableIf(normalarray.get());
  EnableIf(texcoordarray[0].get());
  EnableIf(texcoordarray[1].get());
  EnableIf(colorarray.get());
  EnableIf(tangentarray.get());
  EnableIf(binormalarray.get());
  if (indicearray) indicearray->Enable();
  EnableIf(boneindicearray.get());
  EnableIf(boneweightarray.get());
  return 0;
}

int TSurface::DrawMid() {
  if (!Sound()) return 0;
  int count;
  if (!indicearray) {
    count = CountVertices();
    glDrawArrays(static_cast<GLenum>(Mode), 0, count);
  } else {
    // Indices appended since the last Lock are not in the buffer yet: draw what it holds.
    count = indicearray->buffer != 0 && indicearray->IndexSize() > 0
                ? indicearray->buffersize / indicearray->IndexSize()
                : indicearray->Count();
    const void* p = indicearray->buffer != 0 ? nullptr : indicearray->data->Buf();
    glDrawElements(static_cast<GLenum>(indicearray->mode), count, static_cast<GLenum>(indicearray->type_), p);
  }
  (shadowpass != 0 ? shadowtrisrendered : trisrendered) += count;
  return 0;
}

int TSurface::DrawEnd() {
  DisableIf(vertexarray.get());
  DisableIf(normalarray.get());
  DisableIf(texcoordarray[0].get());
  DisableIf(texcoordarray[1].get());
  DisableIf(colorarray.get());
  DisableIf(tangentarray.get());
  DisableIf(binormalarray.get());
  if (indicearray) indicearray->Disable();
  DisableIf(boneindicearray.get());
  DisableIf(boneweightarray.get());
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
