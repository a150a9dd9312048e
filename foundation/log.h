#pragma once
// The log: every printed line goes to the console and to "<executable>.log" in the
// working folder, created anew by the first printed line of a run. Each line is
// flushed at once so that the lines before a fatal error reach the file.
#include <string>

namespace gh {

// Prints one line through the standard output (the log stream once it is installed).
void Print(const std::string& line);

// AppLog flags: 1 prefixes "Warning: ", 2 prefixes "Error: " and then raises the
// engine's runtime error with the prefixed text.
enum AppLogFlags { kLogWarning = 1, kLogError = 2 };
int AppLog(const std::string& text, int flags = 0);

// Module switch: with 0 every line is dropped.
void SetLogMode(int on);

// Flushes the console and the log file; called before every exit path.
void FlushLog();

// The log file's name for an executable path: folder and last extension removed,
// cut before the first remaining ".", plus ".log".
std::string LogFileNameFor(const std::string& executablePath);

}  // namespace gh
