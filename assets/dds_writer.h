#pragma once
// The DDS writer: pixmaps saved uncompressed or block-compressed (DXT1 to DXT5) by the
// engine's own encoder, with an optional mipmap chain. The encoder is small and fast:
// it picks colour endpoints and indices by brightness (the sum of red, green and
// blue), integer arithmetic only, one or two passes per 4 x 4 block. The files it
// writes are read back by the DDS reader (assets/dds_reader.h).
//
// Layout: a 128-byte header whose width and height are rounded up to multiples of 4,
// then the levels, largest first. Every level is laid out by that rounded chain
// (halved per level, at least 1): uncompressed rows at a pitch of the rounded level
// width, compressed blocks ceil(width / 4) to a block row, with the real pixels at the
// top left and zeros around them. So a reader that follows the header finds every
// level where it looks for it.
#include <cstdint>
#include <string>

#include "platform/object.h"

namespace gh {

class TPixmap;

// format: 0 uncompressed, 1 DXT1, 2 DXT2, 3 DXT3, 4 DXT4, 5 DXT5 (DXT2 is encoded as
// DXT3 and DXT4 as DXT5; colours are not premultiplied). flags: 1 mipmap chain, 2
// alpha-weighted down-sampling, 4 clamp at the left and right edges when down-sampling
// (else wrap), 8 the same for top and bottom, 0x10 fade levels 4 and beyond toward
// their average colour.
enum DDSWriteFlags { kDDSMipmaps = 1, kDDSAlphaWeighted = 2, kDDSClampX = 4, kDDSClampY = 8, kDDSFade = 0x10 };

// Writes the file through the stream layer (a plain path is created or truncated, a
// path with a protocol goes to its factory). 1 when written; 0 when the path cannot be
// opened, the write fails, or the pixmap is empty or the format unknown.
int SaveDDS(TPixmap* pixmap, const std::string& path, int format, int flags);
// The bytes SaveDDS writes; empty for an empty pixmap or an unknown format.
std::string EncodeDDS(TPixmap* pixmap, int format, int flags);

// Support functions of the writer. Colours are 32-bit ARGB values.
Ref<TPixmap> DownsamplePixmap(TPixmap* pixmap, int flags);
int DownsampleTexel(TPixmap* pixmap, int x, int y, int flags);
int ReadPixelWrapped(TPixmap* pixmap, int x, int y, int flags);
int AverageColor(TPixmap* pixmap);
Ref<TPixmap> FadeToAverage(TPixmap* pixmap, float t);
int ColorTo565(int argb);
int MaxChannel(int argb);
int ChannelSum(int argb);
int AlphaOf(int argb);
int MakeARGB(int red, int green, int blue, int alpha);
// Four characters as an int, the first in the lowest byte ("DXT5").
int FourCC(const std::string& a, const std::string& b, const std::string& c, const std::string& d);

// One 4 x 4 block: pixels in rows from the top, inside[i] false for pixels beyond the
// image's right or bottom edge.
void EncodeColorBlock(const uint32_t pixels[16], const bool inside[16], bool dxt1, uint8_t out[8]);
void EncodeExplicitAlphaBlock(const uint32_t pixels[16], const bool inside[16], uint8_t out[8]);
void EncodeInterpolatedAlphaBlock(const uint32_t pixels[16], const bool inside[16], uint8_t out[8]);

// Helpers that no save path uses. AlphaBleed: a copy in which every pixel whose alpha
// is below minAlpha takes the colour (not the alpha) of the nearest pixel with enough
// alpha found searching outward along its row and column. AlphaToGrey: the pixel's
// alpha in all four channels.
Ref<TPixmap> AlphaBleed(TPixmap* pixmap, int minAlpha);
int AlphaToGrey(TPixmap* pixmap, int x, int y);

}  // namespace gh
