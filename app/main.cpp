// The gearhaven executable. The start sequence lives in the engine library so that
// tests can reach its parts; this file only hands the process over to it.
#include <csignal>
#include <cstdio>
#include <exception>

#include "app/app_startup.h"
#include "foundation/process_exit.h"
#include "platform/app_info.h"

int main() {
  // A save past the file-size limit is a failed write that the save reports, not the end
  // of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  gh::SetWorkingFolderToAppDir();
  try {
    gh::AppEntry();
  } catch (const std::exception& e) {
    // A runtime error that no script call handled: the message on standard error
    // and the exit status of -1.
    std::fprintf(stderr, "%s\n", e.what());
    gh::EndProgram(255);
  }
  gh::EndProgram(0);
}
