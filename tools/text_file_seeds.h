#pragma once
// The text files the engine reads, as fuzz seeds: model key files, material files, the
// metrics files of bitmap fonts and the replies of the server list service. For each, a
// file as our tools or a game would write it, then one seed per form its reader tells
// apart (line ends, quotes, number forms, limits, what it skips or refuses).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace gh::tools {

using TextSeeds = std::vector<std::pair<std::string, std::string>>;

// A literal's bytes, zero bytes included.
template <size_t N>
std::string LiteralBytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// Model ".ini" key files: "key = value" lines; quotes are dropped, a second "=" ends the
// value, keys fold to lower case, "class" is never taken, a line ends at LF or a zero
// byte and carriage returns are dropped anywhere.
inline TextSeeds ModelKeySeeds() {
  return {
      {"keys.ini",
       "\"Name\" = \"Big Crate\"\r\n  Mass=5=ignored\nno equals sign\nclass=Barrel\nhealth=10\nHEALTH=20\nempty=\n"},
      {"no-end-of-line.ini", LiteralBytes("a=b\0c=d")},
      {"barrel.ini",
       "name=Oil Barrel\r\nclass=Prop\r\nmass=15\r\ncollisiontype=1\r\nsound_impact=abstract::barrel_hit.wav\r\n"
       "explode=1\r\nhealth=40\r\n"},
      {"quotes.ini", "\"\"=only quotes\n\"Quoted Key\"=\"a \"\"b\"\" c\"\nhalf=\"open\nkey\"=\"value\n"},
      {"equals.ini", "=no key\nkey==\na=b=c=d\n = \nspaced key = spaced value \n"},
      {"later-wins.ini", "Speed=1\nSPEED=2\n speed =3\nClass=Vehicle\nCLASS=Other\n"},
      {"line-ends.ini", LiteralBytes("lf=1\ncrlf=2\r\ncr=3\rjoined=4\r\n\r\n\n\0zero=5\0\0last=6")},
      {"sections-and-comments.ini", "[Model]\n; a comment = not a key\n# another=one\n\n\t\tTabbed\t=\tvalue\t\n"},
      {"bytes.ini", "name=Caf\xE9\nutf8=caf\xC3\xA9\nhigh\xFF=\x80\x81\n"},
  };
}

// Material ".mat" files: keys as the reader knows them, "//" comments, quotes dropped, a
// second "=" ends the value, control characters trimmed; numbers as decimal, "$" hex
// and "%" binary ints and C floats.
inline TextSeeds MaterialSeeds() {
  return {
      {"every-key.mat",
       "gloss=0.75 // shiny\nbumpscale=2\r\nspecular=\nstipple=%1\noverlay=1\nalphatest=1\ndepthmask=0\n"
       "depthtest=0\nzsort=1\nlighting=0\ncollisiontype=$0A\nusenormals=0\ncastshadows=0\ncullface=0\n"
       "invisible=1\nclamp0=1,1\nclamp1=1,0,1\ncolormask=1,1,1\ncolor=0.5,0.25,1\ncolor=1,0,0,0.5\n"
       "blend=MOD2X\nblend=5\nMyKey=\"Some Value\"\ntexture2=tag::gbuffer0\nline without equals\n"},
      {"textures.mat", "texture0=abstract::missing.dds\ntexture1=missing_n.dds\n"},
      {"shaders.mat", "shader=incbin::missing.vert, incbin::missing.frag\nshadowshader=x.vert\n"},
      {"brick.mat",
       "texture0=\"abstract::brick_diffuse.dds\"\r\ntexture1=\"abstract::brick_normal.dds\"\r\nbumpscale=1.5\r\n"
       "gloss=0.5\r\nspecular=0.8\r\ncollisiontype=2\r\ncastshadows=1\r\n"},
      {"glass.mat",
       "texture0=glass.dds\nblend=alpha\nzsort=1\ndepthmask=0\ncolor=0.8,0.9,1,0.35\ncastshadows=0\n"
       "shadowshader=\n"},
      {"number-forms.mat",
       "stipple=$ff\noverlay=%1011\nalphatest=-$10\ndepthmask=+7\ndepthtest=99999999999\nzsort= 12abc\n"
       "lighting=-\nusenormals=$\ncullface=%2\ngloss=1e3\nbumpscale=-inf\nspecular=nan\ngloss=0x1p3\n"
       "bumpscale=,5\nspecular=   \n"},
      {"colors-and-masks.mat",
       "color=1,0.5\ncolor=0.1,0.2,0.3\ncolor=0.1,0.2,0.3,0.4,0.5\ncolormask=1\ncolormask=0,1,0,1,1\n"
       "clamp0=1\nclamp9=0,1,1,1\nclamp2=\ncolor=,,\n"},
      {"blend-modes.mat",
       "blend=Alpha\nblend=LIGHT\nblend=shade\nblend=mod2x\nblend=1\nblend=2\nblend=3\nblend=4\n"
       "blend=0\nblend=multiply\nblend=\n"},
      {"keys-set-and-erased.mat",
       "Surface=Metal\nsurface=\nFootstep=\"metal\"=clang\ntexture10=not a slot\ntexture-1=nor this\n"
       "texturex=no\nTEXTURE3=tag::DEPTH\nclampx=1\n//texture0=commented out\n = no key\n"},
      {"tags.mat", "texture0=tag::gbuffer0\ntexture1=TAG::normals\ntexture2=tag::\ntexture3=a::b::c.dds\n"},
      {"line-ends.mat", LiteralBytes("gloss=0.1\r\nzsort=1\rlighting=0\n\0alphatest=1\0\t invisible=1 \t\x01\x02\n")},
      // The size limit: exactly 65536 bytes with a last line that has no line feed, and
      // one byte more.
      {"at-the-limit.mat", std::string(65536 - 10, '/') + "\ngloss=0.5"},
      {"past-the-limit.mat", std::string(65536 - 10, '/') + "\ngloss=0.55"},
  };
}

// The metrics file of a bitmap font, as our font tool writes it, then its other forms:
// a count past the glyph limit, number forms, extreme and repeated values, keys inside
// other lines (the first line containing a key gives it), no header and LF lines.
inline TextSeeds FontMetricsSeeds() {
  auto glyph = [](int i, int code, const std::string& x2) {
    const std::string n = std::to_string(i);
    return n + "Char=" + std::to_string(code) + "\r\n" + n + "A=1\r\n" + n + "C=4\r\n" + n + "Wid=4\r\n" + n +
           "Hgt=9\r\n" + n + "X1=0\r\n" + n + "Y1=0\r\n" + n + "X2=" + x2 + "\r\n" + n + "Y2=1\r\n";
  };
  const std::string header = "[Header]\r\nMajorVer=4\r\nMinorVer=0\r\nNumFont=3\r\nSpaceWidth=3\r\n[FontData]\r\n";
  TextSeeds seeds;
  seeds.emplace_back("three-glyphs.ini", header + glyph(0, 32, "0.25") + glyph(1, 65, "0,5") + glyph(2, 66, "1"));
  std::string twelve = "NumFont=12\nSpaceWidth=$4\n";
  for (int i = 11; i >= 0; --i) twelve += glyph(i, 60 + i, "0.5");  // descending: "1Char=" finds glyph 11
  seeds.emplace_back("descending.ini", twelve);
  seeds.emplace_back("no-count.ini", "SpaceWidth=%101\n0Char=300\n0A=-2147483648\n0C=-1\n");

  // The layout of our font tool: cells 16 texels apart in a 256-texel texture, the
  // coordinates as fractions of it.
  std::string tool = "[Header]\r\nMajorVer=4\r\nMinorVer=0\r\nNumFont=8\r\nSpaceWidth=3\r\n[FontData]\r\n";
  const char* const lefts[] = {"0", "0.0625", "0.125", "0.1875", "0.25", "0.3125", "0.375", "0.4375"};
  const char* const rights[] = {"0.015625",  "0.0820313", "0.1445313", "0.203125",
                                "0.2695313", "0.3320313", "0.390625",  "0.4570313"};
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    tool += n + "Char=" + std::to_string(33 + i) + "\r\n" + n + "A=0\r\n" + n + "C=" + std::to_string(5 + i % 3) +
            "\r\n" + n + "Wid=" + std::to_string(4 + i % 3) + "\r\n" + n + "Hgt=14\r\n" + n + "X1=" + lefts[i] +
            "\r\n" + n + "Y1=0\r\n" + n + "X2=" + rights[i] + "\r\n" + n + "Y2=0.0546875\r\n";
  }
  seeds.emplace_back("tool-layout.ini", tool);

  std::string many = "NumFont=300\nSpaceWidth=2\n";
  for (int i = 0; i < 4; ++i) many += glyph(i * 80, 40 + i, "1");  // glyphs 0, 80, 160 and 240 only
  seeds.emplace_back("count-past-the-limit.ini", many);
  seeds.emplace_back("number-forms.ini",
                     "NumFont=$2\nSpaceWidth= -%11\n0Char=$41\n0A=%101\n0C=-3\n0Wid= +4\n0Hgt=9x\n0X1=1,5\n"
                     "0Y1=1e-2\n0X2=.75\n0Y2=-0\n1Char=66abc\n1A=\n1C=$\n1Wid=%\n1X1=nan\n1Y1=inf\n1X2=1,2,3\n");
  seeds.emplace_back("extreme-values.ini",
                     "NumFont=4\nSpaceWidth=-2147483648\n0Char=65\n0A=2147483647\n0C=2147483647\n1Char=65\n"
                     "1A=-2147483648\n1C=-2147483648\n2Char=0\n2A=9\n3Char=255\n3A=99999999999\n3C=$FFFFFFFFFF\n");
  seeds.emplace_back("keys-in-other-lines.ini",
                     "NumFont=12\nx0Char=65=66\n10Char=70 1Char=71\n1A=2 0A=3\n11Wid=5\n1Wid=6\n0C=1=2=3\n"
                     "NumFont=1\n110Char=72\n");
  seeds.emplace_back("lf-no-header.ini", "NumFont=2\nSpaceWidth=4\n0Char=97\n0A=1\n0C=5\n1Char=98\n1A=1\n1C=6\n");
  return seeds;
}

// Replies of the server list service: "address|name|port" lines; blank lines are
// skipped, at most the asked number of lines (256) is read, a reply may be an error.
inline TextSeeds ServerListReplySeeds() {
  std::string many;
  for (int i = 0; i < 260; ++i) many += "10.0.0." + std::to_string(i % 256) + "|S" + std::to_string(i) + "|7777\n";
  return {
      {"servers", "127.0.0.1|My Server|7777\r\n\r\n  localhost | other \n\n"},
      {"error", "error\n"},
      {"blank", "\r\n \r\n"},
      {"published", "192.168.1.20|Island Deathmatch|27015\r\n203.0.113.7|Co-op Night|27016\r\n"},
      {"more-than-asked", many},
      {"no-separators", "example.org\nlocalhost\n\n127.0.0.1\n"},
      {"empty-fields", "|||\n|x\nhost|\n |\t| \n"},
      {"zero-separated", LiteralBytes("a|b|1\0c|d|2\0\0e|f|3")},
      {"spaces-and-tabs", "\t 127.0.0.1 | Name With Spaces | 7777 \t\r\n\x01\x02\x1F\n"},
      {"long-line", std::string(2000, 'x') + "|" + std::string(1000, 'y') + "\n"},
  };
}

}  // namespace gh::tools
