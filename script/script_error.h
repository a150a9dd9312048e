#pragma once
// ScriptError: a bad script argument or receiver found by engine code (a nil entity,
// an object of the wrong class, a freed entity). Unlike the engine's runtime error it
// does not end the program: the binding turns it into a Lua error, so the script call
// fails with "Lua error: " and the engine goes on. Throw it from commands and methods
// that Lua reaches; name the function and the argument in the text.
#include <exception>
#include <string>

namespace gh {

class ScriptError : public std::exception {
public:
  explicit ScriptError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// The usual text for an object argument that is missing or of the wrong class.
[[noreturn]] void ThrowBadArgument(const char* function, int position, const char* expectedClass);

}  // namespace gh
