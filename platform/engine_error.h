#pragma once
// The engine's runtime error. Every failure that the engine reports as a "runtime
// error" is thrown as an EngineError; each function that Lua can call has one barrier
// that turns it into the script behaviour, so it never unwinds through Lua frames:
// inside a script call it is a Lua error that pcall catches, except ProgramEndError.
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

// A bad script argument or receiver found by engine code (a nil entity, an object of
// the wrong class, a freed entity). It is an engine runtime error for C++ callers, but
// the script binding turns it into a Lua error instead of ending the program, so the
// script call fails with "Lua error: " and the engine goes on.
class ScriptError : public EngineError {
public:
  explicit ScriptError(std::string message) : EngineError(std::move(message)) {}
};

// The runtime error a script raises on purpose to end the program (RunTimeError, AppLog
// at the error level): pcall does not catch it.
class ProgramEndError : public EngineError {
public:
  explicit ProgramEndError(std::string message) : EngineError(std::move(message)) {}
};

// Raises the engine's runtime error with the given text. Met inside a script call it is
// a Lua error; outside one (start-up, the main loop's own work) it ends the program.
[[noreturn]] void RuntimeError(const std::string& message);

// Raises ProgramEndError: the end of the program, also inside a script call.
[[noreturn]] void EndProgramError(const std::string& message);

// Bad script input is reported from whichever layer finds it, so its texts live here
// at the bottom. The usual text for an object argument that is missing or of the
// wrong class; name the function and the argument position (1-based).
[[noreturn]] void ThrowBadArgument(const char* function, int position, const char* expectedClass);

// Raises ScriptError: bad input met inside a script call (a bad or missing argument, a
// refused operation, an index out of range). Use it where a script can be the cause;
// it says so to C++ callers that tell the two apart.
[[noreturn]] void ScriptInputError(const std::string& message);

}  // namespace gh
