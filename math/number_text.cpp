#include "math/number_text.h"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace gh {

namespace {
// The C locale as a handle, created once; formatting and parsing use it explicitly so a
// process-wide setlocale (a decimal comma) never changes the text forms.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::string FormatFloat(double x) {
  char buf[64];
  locale_t old = uselocale(CLocale());
  int n = std::snprintf(buf, sizeof buf, "%#.9g", x);
  uselocale(old);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

double ParseNumber(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  // An exponent counts only when digits follow it ("1e" reads as 1).
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  std::string number(text.substr(start, i - start));
  return strtod_l(number.c_str(), nullptr, CLocale());
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

}  // namespace gh
