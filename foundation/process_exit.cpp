/*
 * Flushes the log and console, then leaves through _exit, which skips static destructors and
 * atexit handlers.
 */
#include "foundation/process_exit.h"

#include <unistd.h>

#include "foundation/log.h"

namespace gh {

void EndProgram(int exitCode) {
  FlushLog();
  _exit(exitCode);
}

}  // namespace gh
