/*
 * Reads ".mat" material files into new references. ParseMaterialLine reduces each line to a
 * lower-case key and an unquoted value; MaterialReader.Apply stores them on the reference in file
 * order, so a later line overrides an earlier one; Finish loads shaders only after every line has
 * been read. LoadMaterial goes through the shared reference cache, and TMatMaterialLoader is the
 * registry entry that makes uncached references.
 */
#include "assets/material_file.h"

#include <cstdlib>
#include <vector>

#include "assets/cached_loading.h"
#include "assets/format_loaders.h"
#include "assets/material.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "math/number_text.h"
#include "math/tvec.h"
#include "platform/filesystem.h"
#include "platform/stream.h"
#include "platform/stream_factory.h"
#include "platform/text.h"

namespace gh {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Trims characters with codes up to 32 at both ends.
std::string TrimControl(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && uint8_t(s[begin]) <= 32) ++begin;
  while (end > begin && uint8_t(s[end - 1]) <= 32) --end;
  return s.substr(begin, end - begin);
}

// The shader names of a shader line: vertex, fragment (empty without a ",").
struct ShaderLine {
  bool given = false;
  std::string vert, frag;
};

ShaderLine ShaderNames(const std::string& value) {
  ShaderLine line;
  line.given = true;
  const size_t comma = value.find(',');
  // Without a comma, substr(0, npos) takes the whole value as the vertex shader and the fragment
  // stays empty: "a.vert, b.frag" gives "a.vert" and "b.frag".
  line.vert = TrimControl(value.substr(0, comma));
  if (comma != std::string::npos) line.frag = TrimControl(value.substr(comma + 1));
  return line;
}

// "texture3" -> 3, "clamp7" -> 7 for the given prefix; -1 otherwise.
int SlotOf(const std::string& key, const char* prefix) {
  const std::string p = prefix;
  // Exactly one character must follow the prefix, so only slots 0 to 9 match; "texture10" gives -1
  // and ends up as a free-form key.
  if (key.size() != p.size() + 1 || key.compare(0, p.size(), p) != 0) return -1;
  const char digit = key.back();
  return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

class MaterialReader {
public:
  MaterialReader(TMaterialReference& r, std::string folder) : r_(r), folder_(std::move(folder)) {}

  void Apply(const std::string& key, const std::string& value) {
    if (int n = SlotOf(key, "texture"); n >= 0) return Texture(n, value);
    if (int n = SlotOf(key, "clamp"); n >= 0) {
      const std::vector<std::string_view> pieces = SplitText(value, ',');
      // Fewer than three pieces leave the remaining axes unchanged; extra pieces are ignored.
      for (size_t axis = 0; axis < 3 && axis < pieces.size(); ++axis)
        r_.clampMode[n][axis] = MaterialInt(std::string(pieces[axis]));
      return;
    }
    struct IntKey {
      const char* key;
      int TMaterialReference::*field;
    };
    static const IntKey kInts[] = {
        {"stipple", &TMaterialReference::stipple},       {"overlay", &TMaterialReference::overlay},
        {"alphatest", &TMaterialReference::alphatest},   {"depthmask", &TMaterialReference::depthmask},
        {"depthtest", &TMaterialReference::depthtest},   {"zsort", &TMaterialReference::zsort},
        {"lighting", &TMaterialReference::lighting},     {"collisiontype", &TMaterialReference::collisionType},
        {"usenormals", &TMaterialReference::usenormals}, {"castshadows", &TMaterialReference::castshadows},
        {"cullface", &TMaterialReference::cullface},     {"invisible", &TMaterialReference::invisible},
    };
    for (const IntKey& k : kInts)
      if (key == k.key) {
        r_.*k.field = MaterialInt(value);
        return;
      }
    if (key == "gloss")
      r_.gloss = MaterialFloat(value);
    else if (key == "bumpscale")
      r_.bumpscale = MaterialFloat(value);
    else if (key == "specular")
      r_.specular = MaterialFloat(value);
    else if (key == "colormask") {
      const std::vector<std::string_view> pieces = SplitText(value, ',');
      // Missing pieces become 0: "1,1" turns writes off for buffers 2 and 3.
      for (size_t i = 0; i < 4; ++i) r_.colormask[i] = i < pieces.size() ? MaterialInt(std::string(pieces[i])) : 0;
    } else if (key == "color") {
      const std::vector<std::string_view> pieces = SplitText(value, ',');
      // Fewer than three pieces change nothing; exactly three keep the previous alpha, so "1,0,0"
      // gives (1, 0, 0, 1) on a fresh reference.
      if (pieces.size() < 3) return;
      float c[4];
      for (size_t i = 0; i < 4; ++i) c[i] = i < pieces.size() ? MaterialFloat(std::string(pieces[i])) : 0.0f;
      const float alpha = pieces.size() >= 4 ? c[3] : (r_.color ? r_.color->w : 1.0f);
      r_.color = Vec4(c[0], c[1], c[2], alpha);
    } else if (key == "blend") {
      const std::string v = ToLower(value);
      // An unrecognised value leaves the blend mode as it was.
      if (v == "alpha" || v == "1")
        r_.blendmode = 1;
      else if (v == "light" || v == "2")
        r_.blendmode = 2;
      else if (v == "shade" || v == "3")
        r_.blendmode = 3;
      else if (v == "mod2x" || v == "4")
        r_.blendmode = 4;
    } else if (key == "shader") {
      shader_ = ShaderNames(value);
    } else if (key == "shadowshader") {
      shadowShader_ = ShaderNames(value);
    } else if (value.empty()) {
      r_.keys.erase(key);
    } else {
      r_.keys[key] = value;
    }
  }

  // After the last line: the shader lines, else the default shaders by the textures.
  void Finish() {
    // A shader line whose load gives Null falls through to the defaults below; slot 1 holding a
    // texture picks the bump-map pair over the plain diffuse one.
    if (shader_.given) r_.shader = LoadShader(shader_.vert, shader_.frag, "", 120);
    if (!r_.shader) {
      if (r_.texture[1])
        r_.shader = LoadShader("abstract::mesh_diffuse_bumpmap.vert", "abstract::mesh_diffuse_bumpmap.frag", "", 120);
      else if (r_.texture[0])
        r_.shader = LoadShader("abstract::mesh_diffuse.vert", "abstract::mesh_diffuse.frag", "", 120);
    }
    if (shadowShader_.given) r_.shadowshader = LoadShader(shadowShader_.vert, shadowShader_.frag, "", 120);
  }

private:
  void Texture(int n, const std::string& value) {
    // The prefix is matched in any case; "TAG::buffer" stores "buffer".
    if (ToLower(value.substr(0, 5)) == "tag::") {
      r_.texturetag[n] = value.substr(value.find("::") + 2);
      return;
    }
    const std::string file = StripDir(StripProtocolPrefix(value));
    // The file is looked for first in the material's own folder, then by the value as written.
    Ref<TTexture> t = LoadTexture(folder_ + "/" + file, 0);
    if (!t) t = LoadTexture(value, 0);
    if (!t) AppLog("Failed to load texture " + Quoted(file) + ".", kLogWarning);
    // The slot is written even when loading failed, clearing any texture an earlier line put
    // there.
    r_.texture[n] = t;
  }

  TMaterialReference& r_;
  std::string folder_;
  ShaderLine shader_, shadowShader_;
};

}  // namespace

std::string StripProtocolPrefix(const std::string& name) {
  const size_t at = name.find("::");
  // "abstract::x" gives "x"; a name without "::" comes back unchanged.
  return at == std::string::npos ? name : name.substr(at + 2);
}

bool ParseMaterialLine(const std::string& raw, std::string* key, std::string* value) {
  std::string line = TrimControl(raw);
  // "//" anywhere cuts the line, including inside a value.
  if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
  const size_t equals = line.find('=');
  // Lines without '=' are skipped; the caller ignores them.
  if (equals == std::string::npos) return false;
  *key = ToLower(TrimControl(line.substr(0, equals)));
  std::string v = line.substr(equals + 1);
  // A second '=' ends the value: "a = b = c" gives "b". Quotes are removed wherever they appear.
  if (const size_t second = v.find('='); second != std::string::npos) v.resize(second);
  *value = ReplaceAll(TrimControl(v), "\"", "");
  return true;
}

int MaterialInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && uint8_t(text[i]) <= 32) ++i;
  bool negative = false;
  // A leading '+' is consumed and changes nothing.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  // '$' starts hexadecimal and '%' binary, and digits stop at the first character that does not
  // fit: "$1F" gives 31, "%101" 5, "12abc" 12, and text without digits 0.
  if (i < text.size() && text[i] == '$') {
    for (++i; i < text.size(); ++i) {
      const char c = AsciiLower(text[i]);
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) break;
      value = value * 16 + uint32_t(digit);
    }
  } else if (i < text.size() && text[i] == '%') {
    for (++i; i < text.size() && (text[i] == '0' || text[i] == '1'); ++i) value = value * 2 + uint32_t(text[i] - '0');
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint32_t(text[i] - '0');
  }
  // Wraps modulo 2^32 as the runtime's 32-bit integers do.
  return int(negative ? 0u - value : value);
}

// Text that does not start with a number gives 0.
float MaterialFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

Ref<TMaterialReference> LoadMaterialMat(const std::string& path) {
  Ref<TStream> stream = ReadStream(path);
  if (!stream) return nullptr;
  std::string text;
  bool fits = false;
  try {
    // ReadAtMost reports whether the whole file fitted; when it did not, the error is logged and
    // the text that was read is still parsed.
    fits = ReadAtMost(stream.get(), kMaxMaterialFile, text);
  } catch (const EngineError&) {
    stream->Close();
    return nullptr;  // unreadable data: the caller reports the failure
  }
  stream->Close();
  if (!fits)
    AppLogScriptError("Material file \"" + path + "\" is larger than " + std::to_string(kMaxMaterialFile) +
                      " bytes.");
  Ref<TMaterialReference> r = New<TMaterialReference>();
  // Relative texture names are looked for in the folder of the material's abstract path.
  MaterialReader reader(*r, ExtractDir(AbstractPath(path)));
  std::string key, value;
  for (const std::string& line : TextLines(text))
    if (ParseMaterialLine(line, &key, &value)) reader.Apply(key, value);
  reader.Finish();
  return r;
}

Ref<TMaterialReference> TMatMaterialLoader::Load(const std::string& path, int) { return LoadMaterialMat(path); }

Ref<TMaterial> LoadMaterial(const std::string& path, int flags) {
  // An empty path gives Null without touching the cache.
  if (path.empty()) return nullptr;
  TMaterialReference* r = LoadCachedReference("material", path, flags, MaterialLoaders(), MaterialReferenceMap());
  // Each call makes a new handle counted on the shared cached reference.
  return r ? r->Instance() : nullptr;
}

}  // namespace gh
