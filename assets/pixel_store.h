#pragma once
// The pixel-store state of one transfer between client memory and GL (an upload or a
// read-back). GL reads and writes rows by its pack or unpack state, which is global:
// a transfer that relies on what an earlier one left skews or over-reads rows. So
// every transfer sets the whole state it needs for the life of a PixelStoreScope and
// puts back what was there before.
//
//   PixelStoreScope store(PixelStoreScope::kUnpack, width, 3, pitch);
//   if (store.Fits()) glTexImage2D(..., pixels);
namespace gh {

class PixelStoreScope {
public:
  enum Direction { kUnpack, kPack };

  // Rows of rowPixels pixels of bytesPerPixel bytes, one row every pitch bytes, no
  // skipped rows or pixels. Fits() is false when GL cannot describe that pitch (it is
  // not a multiple of the pixel size and no row alignment gives it); the state is
  // then tight rows.
  PixelStoreScope(Direction direction, int rowPixels, int bytesPerPixel, int pitch);
  // Tightly packed rows (alignment 1, row length 0).
  explicit PixelStoreScope(Direction direction);
  // Rows padded to an alignment of 1, 2, 4 or 8 bytes (row length 0).
  static PixelStoreScope Aligned(Direction direction, int alignment);
  ~PixelStoreScope();
  PixelStoreScope(const PixelStoreScope&) = delete;
  PixelStoreScope& operator=(const PixelStoreScope&) = delete;
  PixelStoreScope(PixelStoreScope&& other) noexcept;
  PixelStoreScope& operator=(PixelStoreScope&&) = delete;

  bool Fits() const { return fits_; }

private:
  PixelStoreScope(Direction direction, int alignment, int rowLength);
  void Save();
  void Apply(int alignment, int rowLength, int skipRows, int skipPixels, int swapBytes) const;

  Direction direction_;
  bool fits_ = true;
  bool active_ = true;
  int saved_[5] = {};  // alignment, row length, skip rows, skip pixels, swap bytes
};

// How rows a pitch apart are described to GL: the alignment (1, 2, 4 or 8) and the row
// length in pixels (0 = the row's own width). False when no description fits.
bool DescribePitch(int rowPixels, int bytesPerPixel, int pitch, int* alignment, int* rowLength);

}  // namespace gh
