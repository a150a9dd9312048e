#pragma once
// Writes scene files ("VXS" text) line by line from the format, independently of the
// engine's reader, for tests, benchmarks and fuzz seeds; and the terrain side files
// (".vis" bytes, vegetation records of 16 floats).
//
//   SceneFileWriter w;                      // header "VXS_1_0"
//   w.Key("name", "level one")              // name=level one
//    .Open("model")                         // model {
//    .Key("path", "crate.gmf").UserData("\x01\n")
//    .Close();                              // }
//   std::string bytes = w.Bytes();
//
// Lines end in "\n", or "\r\n" with Crlf(). Every part can be written as a lie (a
// user-data length that does not match its bytes, a header of any text), and the
// output cut anywhere, so damaged files come from the same writer as sound ones.
// Header-only.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace gh::tools {

class SceneFileWriter {
public:
  explicit SceneFileWriter(const std::string& header = "VXS_1_0") { text_ += header + "\n"; }

  SceneFileWriter& Crlf(bool on = true) {
    crlf_ = on;
    return *this;
  }
  // Any line as it stands.
  SceneFileWriter& Line(const std::string& line) {
    text_ += line + (crlf_ ? "\r\n" : "\n");
    return *this;
  }
  SceneFileWriter& Key(const std::string& key, const std::string& value) { return Line(key + "=" + value); }
  // An entity key of a model block: "name"="value".
  SceneFileWriter& QuotedKey(const std::string& key, const std::string& value) {
    return Line("\"" + key + "\"=\"" + value + "\"");
  }
  SceneFileWriter& Vector(const std::string& key, float x, float y, float z) {
    return Key(key, Number(x) + "," + Number(y) + "," + Number(z));
  }
  SceneFileWriter& Open(const std::string& cls) { return Line(cls + " {"); }
  SceneFileWriter& Close() { return Line("}"); }
  // "userdata:", then the length as a little-endian int32 and the bytes.
  SceneFileWriter& UserData(const std::string& bytes) { return UserData(int32_t(bytes.size()), bytes); }
  SceneFileWriter& UserData(int32_t statedLength, const std::string& bytes) {
    Line("userdata:");
    for (int i = 0; i < 4; ++i) text_.push_back(static_cast<char>((uint32_t(statedLength) >> (8 * i)) & 0xFF));
    text_ += bytes;
    return *this;
  }
  // A model block with a path and, unless empty, its placement values.
  SceneFileWriter& Model(const std::string& path, const std::string& position = "", const std::string& rotation = "",
                         const std::string& scale = "") {
    Open("model").Key("path", path);
    if (!position.empty()) Key("position", position);
    if (!rotation.empty()) Key("rotation", rotation);
    if (!scale.empty()) Key("scale", scale);
    return *this;
  }

  const std::string& Bytes() const { return text_; }

  static std::string Number(float f) {
    std::string s = std::to_string(f);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }

private:
  std::string text_;
  bool crlf_ = false;
};

// One vegetation instance record: a 4 x 4 float matrix, rows i, j, k, translation.
inline std::string VegetationRecord(const std::array<float, 16>& m) {
  std::string out(64, '\0');
  std::memcpy(out.data(), m.data(), 64);
  return out;
}
// An instance at (x, y, z) with the identity rotation.
inline std::string VegetationRecordAt(float x, float y, float z) {
  return VegetationRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

// A ".vis" file: resolution x resolution bytes, tile (x, y) at x * resolution + y.
template <class Visible>
std::string VisibilityFile(int resolution, Visible visible) {
  std::string out;
  for (int x = 0; x < resolution; ++x)
    for (int y = 0; y < resolution; ++y) out.push_back(visible(x, y) ? char(1) : char(0));
  return out;
}

}  // namespace gh::tools
