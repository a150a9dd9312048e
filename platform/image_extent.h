#pragma once
// The bytes of one image file at the start of a stream, read no further than the file's
// own structure says it reaches, so that whatever follows it (a hole of zeros, other
// data) is never read, and data that begins no image is given up after its first bytes:
// - PNG: the signature and the chunks up to IEND; a chunk of a type that is not four
//   letters, or longer than 2^31 - 1 bytes, ends the file.
// - JPEG: the marker segments up to EOI. What lies between segments (a scan's coded
//   data, or stray bytes) ends at the next marker and may hold at most
//   kJpegBytesPerBlock bytes per 8 x 8 block of the frame (64 KiB before the frame's
//   header): no scan of that frame can need more.
// - BMP: up to the pixel data's offset plus its rows, each padded to 4 bytes.
// - TGA (as stb_image recognises it): the header, identification, colour map and
//   pixels; for run-length data, the most those pixels can take (a packet byte each).
// Data that ends first gives what there was; the readers then find it cut short.
#include <cstddef>
#include <vector>

namespace gh {

class TStream;

inline constexpr size_t kJpegBytesPerBlock = 1024;

// Reads the image at the stream's position into bytes (replacing what they held). False,
// with only a few leading bytes read, when they begin none of the four formats.
bool ReadImageFile(TStream* stream, std::vector<unsigned char>& bytes);

}  // namespace gh
