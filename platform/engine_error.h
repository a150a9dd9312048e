#pragma once
// The engine's runtime error. Every failure that the engine reports as a "runtime
// error" is thrown as an EngineError; each function that Lua can call has one barrier
// that turns it into the script behaviour, so it never unwinds through Lua frames.
#include <exception>
#include <string>

namespace gh {

class EngineError : public std::exception {
public:
  explicit EngineError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

private:
  std::string message_;
};

// Raises the engine's runtime error with the given text.
[[noreturn]] void RuntimeError(const std::string& message);

}  // namespace gh
