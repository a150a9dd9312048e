#pragma once
// Small text helpers shared by every layer. Engine strings are byte strings; case
// folding is ASCII only, as file names and keys are compared that way.
#include <string>
#include <string_view>

namespace gh {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Three-way comparison ignoring ASCII case.
int CompareIgnoreCase(std::string_view a, std::string_view b);
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);
std::string Trim(std::string_view s);

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareIgnoreCase(a, b) < 0; }
};

// The order of folder listings everywhere: case-insensitive, then by bytes.
inline bool ListingLess(std::string_view a, std::string_view b) {
  int c = CompareIgnoreCase(a, b);
  return c != 0 ? c < 0 : a < b;
}

}  // namespace gh
