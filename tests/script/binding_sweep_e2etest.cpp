// The bad-argument sweep: every row of the binding table (script/bindings.tsv) is
// called from a running application with no arguments, nil, wrong types, freed, plain
// and working objects, huge and NaN numbers and finite ones no size can mean (1e30), a
// 1 MB string, several bad arguments at once and extra ones, and every field is
// written with such values and the object then used (binding_sweep.lua says how;
// binding_sweep_objects.lua makes the objects). Bad input must give a Lua error, never
// the end of the process: any crash, sanitizer report, hang or exit fails the test,
// naming the call, and so does a call that raised an error no call may raise or took
// an object of another class (where nil is allowed too) without one. Rows bound later
// join by themselves.
//
// The calls run in batches of classes, one application run each; after a fault the
// batch goes on from the next call, so one run lists every fault of its batch.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/app_runner.h"
#include "support/sweep_app.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

const std::string kTable = GH_SOURCE_DIR "/script/bindings.tsv";
const std::string kScript = GH_SOURCE_DIR "/tests/script/binding_sweep.lua";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  return cells;
}

// The classes whose members the table lists, in table order.
std::vector<std::string> MemberClasses() {
  std::istringstream in(ReadFile(kTable));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header = SplitTabs(line);
  size_t kind = 0, cls = 0;
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "kind") kind = i;
    if (header[i] == "class") cls = i;
  }
  std::vector<std::string> classes;
  while (std::getline(in, line)) {
    std::vector<std::string> cells = SplitTabs(line);
    if (cells.size() <= std::max(kind, cls)) continue;
    if (cells[kind] != "method" && cells[kind] != "field") continue;
    if (std::find(classes.begin(), classes.end(), cells[cls]) == classes.end()) classes.push_back(cells[cls]);
  }
  return classes;
}

std::string LuaList(const std::vector<std::string>& names) {
  std::string s = "{";
  for (const std::string& n : names) s += "\"" + n + "\", ";
  return s + "}";
}

struct Fault {
  std::string call;
  std::string how;
};

// The calls of a run that raised an error no call may raise, or took an argument that
// every call must refuse.
void CollectWrongAnswers(const std::vector<std::string>& lines, std::vector<Fault>& faults) {
  for (const std::string& l : lines) {
    const char* how = l.rfind("sweep wrong ", 0) == 0  ? "raised an error of the kit's reader"
                      : l.rfind("sweep took ", 0) == 0 ? "took an object of another class without an error"
                                                       : nullptr;
    if (how) faults.push_back({l.substr(l.find(": ") + 2), how});
  }
}

// Runs one batch from its first call to its end, going on after each fault.
std::vector<Fault> RunBatch(const std::vector<std::string>& classes) {
  const std::string sweep = ReadFile(kScript);
  std::vector<Fault> faults;
  AppFolder app;
  test::WriteSweepFiles(app);
  long first = 1;
  for (int run = 0; run < 60; ++run) {
    app.WriteStart(test::SweepPreamble() + "SWEEP_CLASSES = " + LuaList(classes) +
                   "\nSWEEP_FIRST = " + std::to_string(first) + "\n" + sweep);
    // A call that hangs says nothing more: the run is ended once it has used 20 s of
    // processor time in silence (the slowest call takes a fraction of a second), or has
    // been blocked for ten times as long. The whole batch may take long on a busy
    // machine: the test's own time limit bounds it.
    AppResult r = app.Run(std::chrono::seconds(3600), {}, std::chrono::seconds(20));
    std::vector<std::string> lines = r.OutLines();
    CollectWrongAnswers(lines, faults);
    bool done = !lines.empty() && lines.back().rfind("sweep done", 0) == 0;
    if (done && r.exitCode == 0) return faults;
    // The last call announced is the one that did not come back.
    long last = 0;
    std::string what = "(before the first call)";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->rfind("sweep ", 0) == 0 && it->find(": ") != std::string::npos) {
        last = std::stol(it->substr(6));
        what = it->substr(it->find(": ") + 2);
        break;
      }
    }
    std::string how = r.timedOut ? "hung" : "ended with exit code " + std::to_string(r.exitCode);
    if (!r.LastWords().empty()) how += ": " + r.LastWords();
    faults.push_back({what, how});
    if (last < first) {
      faults.push_back({"(the sweep stopped)",
                        "\n" + r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0) + "\n" + r.err});
      return faults;
    }
    first = last + 1;
  }
  faults.push_back({"(too many faults)", "the batch was not finished"});
  return faults;
}

std::string Describe(const std::vector<Fault>& faults) {
  std::string s;
  for (const Fault& f : faults) s += "\n  " + f.call + ": " + f.how;
  return s;
}

// Batches: the commands, then groups of classes; classes that no group names run in the
// last batch, so new classes are swept too.
const std::vector<std::vector<std::string>> kGroups = {
    {""},
    {"TEntity", "TPivot", "TMesh", "TEmitter"},
    {"TWorld", "TOctreeNode"},
    {"TBody", "TController", "TModel", "TTerrain"},
    {"TCamera", "TLight", "TPointLight", "TSpotLight", "TDirectionalLight"},
    {"TVec2", "TVec3", "TVec4", "TQuat", "TPlane", "TMat3", "TMat4", "TAABB", "TSolid", "TPick"},
    {"TFramework", "TLayer"},
    {"TRenderer"},
};

std::vector<std::string> Batch(size_t index) {
  if (index < kGroups.size()) return kGroups[index];
  std::set<std::string> named;
  for (const auto& g : kGroups) named.insert(g.begin(), g.end());
  std::vector<std::string> rest;
  for (const std::string& c : MemberClasses()) {
    if (!named.count(c)) rest.push_back(c);
  }
  return rest;
}

class BindingSweep : public testing::TestWithParam<size_t> {};

TEST_P(BindingSweep, BadArgumentsNeverEndTheProgram) {
  GH_REQUIRE_DISPLAY();
  std::vector<Fault> faults = RunBatch(Batch(GetParam()));
  EXPECT_TRUE(faults.empty()) << faults.size() << " calls ended the program or answered wrongly:" << Describe(faults);
}

INSTANTIATE_TEST_SUITE_P(Batches, BindingSweep, testing::Range<size_t>(0, 9));

}  // namespace
}  // namespace gh
