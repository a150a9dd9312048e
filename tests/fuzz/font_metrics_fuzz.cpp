// The metrics file of bitmap fonts, read through the stream layer as LoadFont reads it.
// Every glyph key must come from the first line that contains it (the reader finds
// lines through an index), and measuring must stay within the int range.
#include <string>

#include "render/font.h"
#include "render/font_metrics.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartFileModules();
  {
    fuzz::MemoryFile file("font.ini", data, size);
    Ref<TGLFont> font = New<TGLFont>();
    if (font->LoadFontIni(file.Url()) != 1) fuzz::Fail("a readable file was refused");
    if (font->NUMFONTS < 0 || font->NUMFONTS > TGLFont::kMaxGlyphs) fuzz::Fail("glyph count out of range");
    for (int i = 0; i < font->NUMFONTS; ++i) {
      const TGLFontInfo* glyph = font->F[size_t(i)].get();
      if (!glyph) fuzz::Fail("a counted glyph is missing");
      const std::string n = std::to_string(i);
      if (glyph->charText != font->GetIniLineByKey(n + "Char=")) fuzz::Fail("Char from another line");
      if (glyph->C != StringToInt(font->GetIniLineByKey(n + "C="))) fuzz::Fail("C from another line");
      if (glyph->Wid != StringToInt(font->GetIniLineByKey(n + "Wid="))) fuzz::Fail("Wid from another line");
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(char(c));
    font->TextLen(all);
    font->TextLen(std::string(size % 4096, 'A'));
    font->GetHeight();
  }
  GCCollect();
  return 0;
}
