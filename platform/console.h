#pragma once
// Reading from the console.
#include <string>

namespace gh {

// Writes the prompt to the console, then reads one line (without its line end);
// the empty string at the end of input.
std::string Input(const std::string& prompt);

}  // namespace gh
