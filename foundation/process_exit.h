#pragma once
// Ending the program. Every exit path flushes the console and the log first, then
// leaves at once: no static destructors and no waiting for GL or audio threads,
// which could otherwise hang the exit.

namespace gh {

[[noreturn]] void EndProgram(int exitCode);

}  // namespace gh
