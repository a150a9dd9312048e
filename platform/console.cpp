/*
 * Writes the prompt to standard output and reads one line from standard input.
 */
#include "platform/console.h"

#include <cstdio>
#include <iostream>

namespace gh {

std::string Input(const std::string& prompt) {
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  // Flushed so that the prompt shows before the read waits.
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) return std::string();
  // Drops the carriage return that a CRLF line end leaves.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace gh
