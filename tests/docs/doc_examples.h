#pragma once
// The examples of the documentation's pages and one application run that checks many of
// them. An example is a ```lua block followed by an ```output block: what the block
// prints. The run gives each block a world of its own, runs it under pcall and puts
// back the globals it changed, so that hundreds of blocks share one start of the
// application.
#include <string>
#include <vector>

namespace gh::test {

struct DocExample {
  std::string page;     // the page's path below docs/, such as "reference/commands.md"
  int line = 0;         // the line of the ```lua fence
  std::string heading;  // the nearest heading above it
  std::string code;
  std::string output;  // what the page says it prints
};

// The examples of a page. A ```lua block without an ```output block after it is not an
// example; with lonelyBlocks it is listed there as "page:line".
std::vector<DocExample> ExamplesOf(const std::string& page, const std::string& text,
                                   std::vector<std::string>* lonelyBlocks = nullptr);

// The start.lua that runs the examples in order and marks each one's output in the log;
// with messageBoxes also on standard error, where a message box's text goes when dialogs
// are off (GEARHAVEN_NO_DIALOGS).
std::string ExampleRunner(const std::vector<DocExample>& examples, bool messageBoxes = false);

struct ExampleOutcome {
  bool ran = false;    // the run reached the end of the example
  std::string output;  // what it printed (and the engine's warnings and errors meanwhile)
};

// What each example printed, read from the log of a run of ExampleRunner; the examples
// after one that ended the run have ran == false and no output. With the standard error
// of a run that marked it, each example's message boxes follow the rest of its output as
// lines "Message box: " and the text.
std::vector<ExampleOutcome> ExampleOutcomes(const std::string& log, size_t count,
                                            const std::string* standardError = nullptr);

// The text with trailing blanks removed from each line and blank lines at its end
// dropped, as outputs are compared.
std::string NormalisedOutput(const std::string& text);

}  // namespace gh::test
