#pragma once
// The BMP and TGA writers of pixmaps (the DDS writer is assets/dds_writer.h; PNG and
// JPEG go to the platform's pixmap writers).
//   BMP: 24 bits, rows bottom-up, each padded with zeros to a multiple of 4 bytes,
//        2834 pixels per metre.
//   TGA: uncompressed true colour, 32 bits, origin bottom-left; the pixmap is taken as
//        RGB888 first, so the alpha written is always 255.
// Both open the path through the stream layer and return 1 when the file is written,
// 0 when it cannot be opened or written.
#include <string>

namespace gh {

class TPixmap;

int SavePixmapBMP(TPixmap* pixmap, const std::string& path);
int SavePixmapTGA(TPixmap* pixmap, const std::string& path);
// The bytes each writer writes.
std::string EncodeBMP(TPixmap* pixmap);
std::string EncodeTGA(TPixmap* pixmap);

// Writes bytes to a path through the stream layer: 1 when all were written.
int WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace gh
