#pragma once
// The log: every printed line goes through the standard stream, which the log module
// replaces by a TLogStream. It echoes each line to the console and writes it to
// "<executable>.log" in the working folder, created anew by the first printed line of
// a run. Each line is flushed at once so that the lines before a fatal error reach
// the file.
#include <string>

#include "platform/console_stream.h"

namespace gh {

class TLogStream : public TConsoleStream {
  GH_OBJECT(TLogStream, TConsoleStream)

public:
  TLogStream() = default;
  // Takes the current standard stream as the console echo and installs a new log
  // stream in its place. The file is created at the first line written.
  static Ref<TLogStream> Install(const std::string& logFileName);

  // Echoes the line to the console stream and appends it to the log file, with the
  // password of any "zipe::" path replaced by "***".
  int WriteLine(const std::string& text) override;
  // Flushes the console and the log file.
  int Flush() override;

  Ref<TStream> oldstream;
  Ref<TStream> logstream;
  int writestreamopenfailed = 0;

private:
  std::string fileName_;
};

// Module start-up (once): installs the log stream for this executable's log file.
// Print and AppLog start it themselves when nothing has yet.
int InitLogModule();

// Prints one line through the standard stream, then flushes it.
int Print(const std::string& line);

// AppLog flags: 1 prefixes "Warning: ", 2 prefixes "Error: " and then raises the
// engine's runtime error with the prefixed text.
enum AppLogFlags { kLogWarning = 1, kLogError = 2 };
int AppLog(const std::string& text, int flags = 0);
// The error-level line for bad script input: printed as AppLog prints it, then raised
// as a script error (a Lua error that pcall catches) instead of the runtime error.
[[noreturn]] void AppLogScriptError(const std::string& text);

// Module switch: with 0 every line is dropped.
int SetLogMode(int on);

// Flushes the console and the log file; called before every exit path.
void FlushLog();

// The log file's name for an executable path: folder and last extension removed,
// cut before the first remaining ".", plus ".log".
std::string LogFileNameFor(const std::string& executablePath);

}  // namespace gh
