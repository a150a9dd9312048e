#include "doc_examples.h"

#include <sstream>

namespace gh::test {

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The lines a run wrote for each example, between its lines "\1begin n" and "\1end n";
// ended is false for an example whose end the run did not reach.
struct MarkedLines {
  std::vector<std::string> lines;
  bool ended = false;
};

std::vector<MarkedLines> LinesByExample(const std::string& text, size_t count) {
  std::vector<MarkedLines> out(count);
  long current = -1;
  for (const std::string& line : Lines(text)) {
    if (StartsWith(line, "\1begin ")) {
      current = std::stol(line.substr(7)) - 1;
      if (current >= long(count)) current = -1;
      if (current >= 0) out[size_t(current)].lines.clear();
    } else if (StartsWith(line, "\1end ")) {
      if (current >= 0 && std::stol(line.substr(5)) - 1 == current) out[size_t(current)].ended = true;
      current = -1;
    } else if (current >= 0) {
      out[size_t(current)].lines.push_back(line);
    }
  }
  return out;
}

// A long bracket the code does not close early: [==[ ... ]==] with enough signs.
std::string LongString(const std::string& text) {
  std::string level;
  while (text.find("]" + level + "]") != std::string::npos) level += "=";
  return "[" + level + "[\n" + text + "]" + level + "]";
}

// Runs each example in a world of its own; Print and print are caught and written to
// the log as lines starting with "\2", between the lines "\1begin n" and "\1end n"
// (also written to standard error when MarkStandardError is true).
// Worlds and frameworks the example makes are freed after it, the drawing state it
// changed is put back, and so are the globals it set.
const char* kRunnerBody = R"LUA(
local RealPrint = Print
local Made = {}
local RealCreateWorld, RealCreateFramework = CreateWorld, CreateFramework
local function Out(text)
  for line in (text .. "\n"):gmatch("(.-)\n") do RealPrint("\2" .. line) end
end
local function Caught()
  Print = function(text)
    if type(text) == "number" then text = tostring(text) elseif type(text) ~= "string" then text = "" end
    Out(text)
    return 0
  end
  print = function(...)
    local parts = {}
    for k = 1, select("#", ...) do parts[k] = tostring((select(k, ...))) end
    Out(table.concat(parts, "\t"))
  end
  CreateWorld = function(...)
    local w = RealCreateWorld(...)
    Made[#Made + 1] = {world = w}
    return w
  end
  CreateFramework = function(...)
    local f = RealCreateFramework(...)
    Made[#Made + 1] = {framework = f}
    return f
  end
end
local function Mark(line)
  RealPrint(line)
  if MarkStandardError then
    io.stderr:write(line, "\n")
    io.stderr:flush()
  end
end
local base = CurrentWorld()
for i, example in ipairs(examples) do
  Mark("\1begin " .. i)
  local globals = {}
  for k, v in pairs(_G) do globals[k] = v end
  Made = {}
  local own = RealCreateWorld()
  Caught()
  local chunk, problem = loadstring(example, "=example")
  local ok, message = false, problem
  if chunk then ok, message = pcall(chunk) end
  if not ok then Out("error: " .. tostring(message)) end
  local added = {}
  for k in pairs(_G) do if globals[k] == nil then added[#added + 1] = k end end
  for _, k in ipairs(added) do _G[k] = nil end
  for k, v in pairs(globals) do _G[k] = v end
  local cleaned, why = pcall(function()
    for k = #Made, 1, -1 do
      if Made[k].framework then FreeFramework(Made[k].framework) end
    end
    for k = #Made, 1, -1 do
      if Made[k].world then FreeWorld(Made[k].world) end
    end
    FreeWorld(own)
    SetWorld(base)
    SetBuffer(BackBuffer())
    SetColorf(1, 1, 1, 1)
    SetBlend(0)
    SetFont(nil)
    SetViewport(nil)
    ClearCollisions()
    GCCollect()
  end)
  if not cleaned then RealPrint("\2error after the example: " .. tostring(why)) end
  Mark("\1end " .. i)
end
)LUA";

}  // namespace

std::vector<DocExample> ExamplesOf(const std::string& page, const std::string& text,
                                   std::vector<std::string>* lonelyBlocks) {
  std::vector<DocExample> out;
  const std::vector<std::string> lines = Lines(text);
  std::string heading;
  // A fenced block: its info word, first line number and body.
  struct Block {
    std::string info;
    int line;
    std::vector<std::string> body;
  };
  std::vector<Block> blocks;
  std::vector<std::string> headings;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (StartsWith(lines[i], "#") && lines[i].find_first_not_of("# ") != std::string::npos)
      heading = lines[i].substr(lines[i].find_first_not_of("# "));
    if (!StartsWith(lines[i], "```")) continue;
    Block b{lines[i].substr(3), int(i) + 1, {}};
    for (++i; i < lines.size() && lines[i] != "```"; ++i) b.body.push_back(lines[i]);
    blocks.push_back(b);
    headings.push_back(heading);
  }
  for (size_t k = 0; k < blocks.size(); ++k) {
    if (blocks[k].info != "lua") continue;
    // The output block follows at once, with at most a label line ("Prints:") between.
    bool paired = k + 1 < blocks.size() && blocks[k + 1].info == "output";
    if (paired) {
      // Lines are counted from 1; the first after the lua block's closing fence:
      const int after = blocks[k].line + int(blocks[k].body.size()) + 2;
      for (int l = after; l < blocks[k + 1].line; ++l) {
        const std::string& between = lines[size_t(l - 1)];
        if (!between.empty() && between != "Prints:") paired = false;
      }
      paired = paired && blocks[k + 1].line - after <= 3;
    }
    if (!paired) {
      if (lonelyBlocks) lonelyBlocks->push_back(page + ":" + std::to_string(blocks[k].line));
      continue;
    }
    out.push_back({page, blocks[k].line, headings[k], Join(blocks[k].body), Join(blocks[k + 1].body)});
  }
  return out;
}

std::string ExampleRunner(const std::vector<DocExample>& examples, bool messageBoxes) {
  std::string lua = std::string("local MarkStandardError = ") + (messageBoxes ? "true" : "false") + "\n";
  lua += "examples = {\n";
  for (const DocExample& e : examples) lua += LongString(e.code + "\n") + ",\n";
  lua += "}\n";
  return lua + kRunnerBody;
}

std::vector<ExampleOutcome> ExampleOutcomes(const std::string& log, size_t count, const std::string* standardError) {
  const std::vector<MarkedLines> logged = LinesByExample(log, count);
  const std::vector<MarkedLines> boxes = standardError ? LinesByExample(*standardError, count)
                                                       : std::vector<MarkedLines>(count);
  std::vector<ExampleOutcome> out(count);
  for (size_t k = 0; k < count; ++k) {
    // What a user sees of an example: its prints, the engine's warnings and errors, and
    // its message boxes.
    std::vector<std::string> shown;
    for (const std::string& line : logged[k].lines) {
      if (StartsWith(line, "\2")) {
        shown.push_back(line.substr(1));
      } else if (StartsWith(line, "Warning: ") || StartsWith(line, "Error: ") || StartsWith(line, "Lua error: ")) {
        shown.push_back(line);
      }
    }
    for (const std::string& text : boxes[k].lines) shown.push_back("Message box: " + text);
    out[k].ran = logged[k].ended;
    out[k].output = Join(shown);
  }
  return out;
}

std::string NormalisedOutput(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  for (std::string& l : lines) l.erase(l.find_last_not_of(" \t\r") + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return Join(lines);
}

}  // namespace gh::test
