#pragma once
// Material files (".mat") and loading materials by path.
//
// A ".mat" file is text: one key=value per line (carriage returns dropped). Each line
// is trimmed of characters with codes up to 32, cut at the first "//" (also inside a
// value), and split at the first "=" (a line without one is skipped; text after a
// second "=" is dropped); the key is trimmed and compared lower-cased, the value
// trimmed with every double quote removed. Numbers read as the runtime reads them:
// integers take leading blanks, a sign and decimal digits, "$" and hexadecimal digits
// or "%" and binary digits, and stop at the first other character (no digits: 0);
// floats use the C library's conversion. A later line overrides an earlier one.
//
// Keys: gloss, bumpscale, specular (floats); stipple, overlay, alphatest, depthmask,
// depthtest, zsort, lighting, collisiontype, usenormals, castshadows, cullface,
// invisible (ints); texture0-9 (a file name, tried in the material's own folder first,
// then as a path; "tag::<name>" names a global object instead); clamp0-9 (up to three
// ints: s, t, r); colormask (four ints, missing ones 0); color (three or four floats);
// blend ("alpha"/1, "light"/2, "shade"/3, "mod2x"/4, any case); shader and
// shadowshader (vertex file, fragment file). Any other key is kept, lower-cased, with
// its value. Without a shader line, a material with texture1 gets the bump-map shaders,
// one with texture0 the diffuse shaders, others none.
#include <cstddef>
#include <string>

#include "platform/object.h"

namespace gh {

class TMaterial;
class TMaterialReference;

// A handle on the cached reference of a resolved path, loading it through the
// material loader of its extension on first use. An empty path gives Null silently.
// Messages as for textures (assets/texture_loading.h) with "material" in them; flag 1
// (quiet) silences "Path not found." and the loader failure. A shader that cannot be
// found or does not compile raises (see assets/shader.h).
Ref<TMaterial> LoadMaterial(const std::string& path, int flags = 0);

// Reads a ".mat" file into a new reference (no handle, not cached, no name). Null when
// the file cannot be opened or read. A file of more than kMaxMaterialFile bytes (its
// last line may end without a line feed) is refused, unread when the stream states its
// size, else after reading one byte past the limit: "Material file "<path>" is larger
// than 65536 bytes." at the Error level, a Lua error in a script call.
Ref<TMaterialReference> LoadMaterialMat(const std::string& path);
inline constexpr size_t kMaxMaterialFile = size_t{64} * 1024;

// The part after the first "::", or the whole name.
std::string StripProtocolPrefix(const std::string& name);
// One line of a ".mat" file: false for a line without "=".
bool ParseMaterialLine(const std::string& line, std::string* key, std::string* value);
// The runtime's conversions of text to numbers.
int MaterialInt(const std::string& text);
float MaterialFloat(const std::string& text);

}  // namespace gh
