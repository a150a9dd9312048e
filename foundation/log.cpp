#include "foundation/log.h"

#include <cstdio>

#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "zip/password_path_stream.h"

namespace gh {

namespace {
int logging = 1;
bool logModuleStarted = false;
}  // namespace

Ref<TLogStream> TLogStream::Install(const std::string& logFileName) {
  Ref<TLogStream> log = New<TLogStream>();
  log->oldstream = StandardIOStream();
  log->fileName_ = logFileName;
  SetStandardIOStream(log);
  return log;
}

int TLogStream::WriteLine(const std::string& line) {
  if (!logging) return 0;
  // A "zipe::" path carries its archive's password: it never reaches the console or file.
  const std::string text = RedactZipePasswords(line);
  if (oldstream) oldstream->WriteLine(text);
  if (!logstream) {
    if (writestreamopenfailed) return 0;
    logstream = WriteStream(fileName_);
    if (!logstream) {
      writestreamopenfailed = 1;
      return 0;
    }
  }
  try {
    logstream->WriteLine(text);
    // Flushed per line: the lines just before a crash or exit are the ones that matter.
    logstream->Flush();
  } catch (const EngineError&) {
    // A full disk must not stop the program; the console still has the line.
  }
  return 0;
}

int TLogStream::Flush() {
  if (oldstream) oldstream->Flush();
  if (logstream) logstream->Flush();
  return 0;
}

int InitLogModule() {
  if (logModuleStarted) return 0;
  logModuleStarted = true;
  TLogStream::Install(LogFileNameFor(AppFile()));
  return 0;
}

std::string LogFileNameFor(const std::string& executablePath) {
  std::string name = StripDir(executablePath);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".log";
}

int Print(const std::string& line) {
  InitLogModule();
  TStream* out = StandardIOStream();
  out->WriteLine(line);
  out->Flush();
  return 0;
}

int AppLog(const std::string& text, int flags) {
  std::string line = text;
  if (flags & kLogWarning) line = "Warning: " + line;
  if (flags & kLogError) line = "Error: " + line;
  Print(line);
  if (flags & kLogError) EndProgramError(line);
  return 0;
}

void AppLogScriptError(const std::string& text) {
  const std::string line = "Error: " + text;
  Print(line);
  ScriptInputError(line);
}

int SetLogMode(int on) {
  logging = on;
  return 0;
}

void FlushLog() {
  StandardIOStream()->Flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace gh
