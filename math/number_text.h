#pragma once
// Text forms of numbers for the math objects: "%#.9g" in the C locale whatever the
// process locale is, and a lenient parser (leading blanks skipped, stops at the first
// character that cannot continue a number, no digits reads as 0).
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// Nine significant digits, decimal point always shown, trailing zeros kept:
// 1 -> "1.00000000", 0.5 -> "0.500000000", 100 -> "100.000000".
std::string FormatFloat(double x);
// Decimal only: an optional sign, digits with an optional point, an optional exponent.
// "inf", "nan" and hexadecimal forms read as 0 (no leading digits).
double ParseNumber(std::string_view text);
// Splits at every separator; empty pieces are kept ("a,,b" gives three pieces, "" one).
std::vector<std::string_view> SplitText(std::string_view text, char separator);

}  // namespace gh
