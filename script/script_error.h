#pragma once
// ScriptError (platform/engine_error.h) and the usual texts for bad script arguments.
// Throw it from commands and methods that Lua reaches; name the function and the
// argument in the text.
#include "platform/engine_error.h"

namespace gh {

// The usual text for an object argument that is missing or of the wrong class.
[[noreturn]] void ThrowBadArgument(const char* function, int position, const char* expectedClass);

}  // namespace gh
