/*
 * Saves the five pack or unpack pixel-store parameters on construction, sets the requested ones
 * and restores the saved values on destruction. DescribePitch turns a row pitch into an alignment
 * and row length. Each scope reads and writes only the parameter set that its Direction picks
 * through NamesOf.
 */
#include "assets/pixel_store.h"

#include <GL/glew.h>

#include <cstdint>
#include <initializer_list>

namespace gh {

namespace {

struct Names {
  GLenum alignment, rowLength, skipRows, skipPixels, swapBytes;
};

constexpr Names kUnpackNames = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                                GL_UNPACK_SWAP_BYTES};
constexpr Names kPackNames = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                              GL_PACK_SWAP_BYTES};

const Names& NamesOf(PixelStoreScope::Direction d) {
  return d == PixelStoreScope::kUnpack ? kUnpackNames : kPackNames;
}

}  // namespace

// Alignments are tried from 8 down, since GL rounds each row up to one. With 10 pixels of 3 bytes
// (30 tight): pitch 32 matches at 8, and pitch 30 first matches at 2. Pitch 36 matches no
// alignment but gives row length 12, since 36 / 3 = 12 ≥ 10. Pitch 35 fits neither.
bool DescribePitch(int rowPixels, int bytesPerPixel, int pitch, int* alignment, int* rowLength) {
  if (rowPixels < 0 || bytesPerPixel <= 0 || pitch < 0) return false;
  // Computed in 64 bits so that a large width times the pixel size cannot overflow.
  const int64_t tight = int64_t(rowPixels) * bytesPerPixel;
  for (int a : {8, 4, 2, 1}) {
    if ((tight + a - 1) / a * a == pitch) {
      *alignment = a;
      *rowLength = 0;
      return true;
    }
  }
  if (pitch % bytesPerPixel == 0 && pitch / bytesPerPixel >= rowPixels) {
    *alignment = 1;
    *rowLength = pitch / bytesPerPixel;
    return true;
  }
  return false;
}

PixelStoreScope::PixelStoreScope(Direction direction, int alignment, int rowLength) : direction_(direction) {
  Save();
  Apply(alignment, rowLength, 0, 0, GL_FALSE);
}

PixelStoreScope::PixelStoreScope(Direction direction) : PixelStoreScope(direction, 1, 0) {}

PixelStoreScope PixelStoreScope::Aligned(Direction direction, int alignment) {
  return PixelStoreScope(direction, alignment, 0);
}

PixelStoreScope::PixelStoreScope(Direction direction, int rowPixels, int bytesPerPixel, int pitch)
    : direction_(direction) {
  int alignment = 1, rowLength = 0;
  fits_ = DescribePitch(rowPixels, bytesPerPixel, pitch, &alignment, &rowLength);
  // On failure the scope still applies tight rows; Fits lets the caller skip the transfer.
  if (!fits_) alignment = 1, rowLength = 0;
  Save();
  Apply(alignment, rowLength, 0, 0, GL_FALSE);
}

// The source is deactivated so that only the new scope restores the state.
PixelStoreScope::PixelStoreScope(PixelStoreScope&& other) noexcept
    : direction_(other.direction_), fits_(other.fits_), active_(other.active_) {
  for (int i = 0; i < 5; ++i) saved_[i] = other.saved_[i];
  other.active_ = false;
}

PixelStoreScope::~PixelStoreScope() {
  // Skip rows, skip pixels and swap bytes are restored too, although every constructor sets them
  // to 0 and false.
  if (active_) Apply(saved_[0], saved_[1], saved_[2], saved_[3], saved_[4]);
}

void PixelStoreScope::Save() {
  const Names& n = NamesOf(direction_);
  const GLenum names[5] = {n.alignment, n.rowLength, n.skipRows, n.skipPixels, n.swapBytes};
  for (int i = 0; i < 5; ++i) {
    GLint v = 0;
    glGetIntegerv(names[i], &v);
    saved_[i] = v;
  }
  // A state GL never wrote (no context) reads as 0; put back a valid alignment then.
  if (saved_[0] <= 0) saved_[0] = 4;
}

void PixelStoreScope::Apply(int alignment, int rowLength, int skipRows, int skipPixels, int swapBytes) const {
  const Names& n = NamesOf(direction_);
  glPixelStorei(n.alignment, alignment);
  glPixelStorei(n.rowLength, rowLength);
  glPixelStorei(n.skipRows, skipRows);
  glPixelStorei(n.skipPixels, skipPixels);
  glPixelStorei(n.swapBytes, swapBytes);
}

}  // namespace gh
