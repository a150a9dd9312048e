#include "script/lua_error.h"

#include <cctype>
#include <vector>

#include "platform/text.h"

namespace gh {

namespace {

// Leading blanks, a sign, then decimal digits up to the first other character.
int LeadingInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 0x7fffffff) v = 0x7fffffff;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

Ref<TLuaError> TLuaError::Create(const std::string& message) {
  Ref<TLuaError> e = New<TLuaError>();
  e->fulltext = message;
  e->text = message;
  if (message.compare(0, 11, "cannot open") == 0) return e;

  // A drive letter's colon must not split the message.
  std::string s = ReplaceAll(ReplaceAll(message, "\\", "/"), ":/", "//");
  if (s.compare(0, 8, "[string ") == 0) s.erase(0, 8);
  s = ReplaceAll(s, "]", "");

  // Colons inside quotes belong to the chunk name.
  std::string t;
  t.reserve(s.size());
  bool quoted = false;
  for (char c : s) {
    if (c == '\'' || c == '"') quoted = !quoted;
    t += (quoted && c == ':') ? '|' : c;
  }

  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t colon = t.find(':', start);
    pieces.push_back(t.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }

  if (!t.empty() && t[0] != '[') e->file = ReplaceAll(ReplaceAll(pieces[0], "\"", ""), "//", ":/");
  if (pieces.size() > 1) e->linenumber = LeadingInt(pieces[1]);
  if (pieces.size() > 2) e->text = pieces.back();
  return e;
}

}  // namespace gh
