// Every example of the documentation's pages (a ```lua block with the ```output block
// after it) runs in the application and must print what its page says. So must every case
// of quoted_messages.md, the calls that raise the messages the reference's entries quote,
// with the message boxes they show. The examples of a page run in batches, one start of
// the application per batch; an example that ends the run fails and the rest of its
// batch runs in a new start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "doc_examples.h"
#include "support/app_runner.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

namespace fs = std::filesystem;
using test::DocExample;
using test::ReadFile;

// Examples per start of the application: a start costs about a second, an example a few
// milliseconds; batches of a page run as separate tests, in parallel.
constexpr size_t kPerRun = 60;

fs::path DocsFolder() { return fs::path(GH_SOURCE_DIR) / "docs"; }

std::vector<std::string> Pages() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::recursive_directory_iterator(DocsFolder()))
    if (entry.is_regular_file() && entry.path().extension() == ".md")
      pages.push_back(fs::relative(entry.path(), DocsFolder()).generic_string());
  std::sort(pages.begin(), pages.end());
  return pages;
}

fs::path QuotedMessagesTable() { return fs::path(GH_SOURCE_DIR) / "tests" / "docs" / "quoted_messages.md"; }

std::vector<DocExample> ExamplesOfPage(const std::string& page, std::vector<std::string>* lonely = nullptr) {
  return test::ExamplesOf(page, ReadFile(DocsFolder() / page), lonely);
}

// The log with the application folder's path as "...": the pages show a warning about
// "abstract::" or relative paths as ".../file", since the folder differs on every machine.
std::string WithoutFolder(std::string log, const fs::path& folder) {
  for (std::string path : {folder.string(), fs::weakly_canonical(folder).string()}) {
    for (int lower = 0; lower < 2; ++lower) {
      if (lower)
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      for (size_t at = log.find(path); !path.empty() && at != std::string::npos; at = log.find(path, at + 3))
        log.replace(at, path.size(), "...");
    }
  }
  return log;
}

struct Batch {
  fs::path file;
  std::string page;  // as failures name it
  bool messageBoxes = false;
  size_t first = 0, count = 0;
  std::string name;
};

void PrintTo(const Batch& b, std::ostream* os) { *os << b.page << " from example " << b.first + 1; }

void AddBatches(const fs::path& file, const std::string& page, bool messageBoxes, std::vector<Batch>* batches) {
  const size_t n = test::ExamplesOf(page, ReadFile(file)).size();
  for (size_t first = 0; first < n; first += kPerRun) {
    std::string name;
    for (char c : page) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    batches->push_back({file, page, messageBoxes, first, std::min(kPerRun, n - first),
                        name + "_" + std::to_string(first / kPerRun + 1)});
  }
}

std::vector<Batch> Batches() {
  std::vector<Batch> batches;
  for (const std::string& page : Pages()) AddBatches(DocsFolder() / page, page, false, &batches);
  return batches;
}

std::vector<Batch> QuotedMessageBatches() {
  std::vector<Batch> batches;
  AddBatches(QuotedMessagesTable(), "quoted_messages.md", true, &batches);
  return batches;
}

// The first steps show whole scripts, which examples_e2etest runs; every other page's
// Lua block is an example and shows what it prints.
TEST(DocExamples, EveryLuaBlockShowsWhatItPrints) {
  size_t examples = 0;
  for (const std::string& page : Pages()) {
    if (page == "first-steps.md") continue;
    std::vector<std::string> lonely;
    examples += ExamplesOfPage(page, &lonely).size();
    for (const std::string& where : lonely) ADD_FAILURE() << where << ": a ```lua block without its ```output block";
  }
  // The reference's pages, the conventions and the how-to pages hold many; none found
  // means the pages or this reading of them changed.
  EXPECT_GE(examples, 10u);
}

class DocExampleRun : public testing::TestWithParam<Batch> {};

TEST_P(DocExampleRun, PrintsWhatThePageSays) {
  GH_REQUIRE_DISPLAY();
  const Batch& b = GetParam();
  const std::vector<DocExample> all = test::ExamplesOf(b.page, ReadFile(b.file));
  ASSERT_GE(all.size(), b.first + b.count) << "the page changed since the tests were listed";
  std::vector<DocExample> left(all.begin() + long(b.first), all.begin() + long(b.first + b.count));
  test::AppFolder app;
  while (!left.empty()) {
    app.WriteStart(test::ExampleRunner(left, b.messageBoxes));
    const test::AppResult r = app.Run(std::chrono::seconds(180), {}, std::chrono::seconds(30));
    const std::string boxes = WithoutFolder(r.err, app.path());
    const std::vector<test::ExampleOutcome> outcomes = test::ExampleOutcomes(WithoutFolder(r.log, app.path()),
                                                                             left.size(),
                                                                             b.messageBoxes ? &boxes : nullptr);
    size_t done = left.size();
    for (size_t k = 0; k < left.size(); ++k) {
      const DocExample& e = left[k];
      const std::string where = e.page + ":" + std::to_string(e.line) + " (" + e.heading + ")";
      if (!outcomes[k].ran) {
        ADD_FAILURE() << where << ": the application ended during the example, after printing:\n"
                      << outcomes[k].output << "\n"
                      << r;
        done = k + 1;
        break;
      }
      EXPECT_EQ(test::NormalisedOutput(outcomes[k].output), test::NormalisedOutput(e.output))
          << where << ": the example prints something else than its page says.\n"
          << e.code;
    }
    if (done == left.size()) {
      EXPECT_FALSE(r.timedOut) << r;
      EXPECT_EQ(r.exitCode, 0) << r;
    }
    left.erase(left.begin(), left.begin() + long(done));
  }
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExampleRun, testing::ValuesIn(Batches()),
                         [](const testing::TestParamInfo<Batch>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(QuotedMessages, DocExampleRun, testing::ValuesIn(QuotedMessageBatches()),
                         [](const testing::TestParamInfo<Batch>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DocExampleRun);

// The run itself: an example that prints what its page says passes, one that prints
// something else is caught with what it printed, and one that ends the application is
// told apart from those after it.
TEST(DocExamples, TheRunTellsRightWrongAndEndedExamplesApart) {
  GH_REQUIRE_DISPLAY();
  const std::string page =
      "# A page\n\n```lua\nPrint(1 + 1)\nx = 5\n```\n\nPrints:\n\n```output\n2\n```\n\n"
      "```lua\nPrint(x)\nPrint(Vec3(1, 2, 3))\nAppLog('careful', 1)\n```\n\n```output\n5\n```\n\n"
      "```lua\nlocal ok, message = pcall(PositionEntity, nil, Vec3(0, 0, 0), 1)\nPrint(tostring(ok))\n"
      "error('uncaught')\n```\n\n```output\n```\n\n"
      "```lua\nExitApp()\n```\n\n```output\n```\n\n```lua\nPrint('after')\n```\n\n```output\nafter\n```\n";
  std::vector<std::string> lonely;
  const std::vector<DocExample> examples = test::ExamplesOf("page.md", page, &lonely);
  ASSERT_EQ(examples.size(), 5u);
  EXPECT_TRUE(lonely.empty());
  EXPECT_EQ(examples[0].line, 3);
  EXPECT_EQ(examples[0].heading, "A page");

  test::AppFolder app;
  app.WriteStart(test::ExampleRunner(examples));
  const test::AppResult r = app.Run(std::chrono::seconds(120), {}, std::chrono::seconds(30));
  const std::vector<test::ExampleOutcome> out = test::ExampleOutcomes(r.log, examples.size());
  ASSERT_TRUE(out[0].ran) << r;
  EXPECT_EQ(out[0].output, "2");
  // The global x of the first example is gone; Print of an object prints an empty line,
  // as the engine's Print does; warnings are part of what an example shows.
  ASSERT_TRUE(out[1].ran) << r;
  EXPECT_EQ(out[1].output, "\n\nWarning: careful");
  ASSERT_TRUE(out[2].ran) << r;
  EXPECT_NE(out[2].output.find("false"), std::string::npos) << out[2].output;
  EXPECT_NE(out[2].output.find("error: example:3: uncaught"), std::string::npos) << out[2].output;
  EXPECT_FALSE(out[3].ran);
  EXPECT_FALSE(out[4].ran);

  // Without its output block a Lua block is no example, and is reported.
  lonely.clear();
  EXPECT_TRUE(
      test::ExamplesOf("p.md", "```lua\nPrint(1)\n```\n\nSome text.\n\n```output\n1\n```\n", &lonely).empty());
  EXPECT_EQ(lonely, std::vector<std::string>{"p.md:1"});
}

// Message boxes, read from the standard error of a run that marked it, belong to the
// example that showed them and follow its other lines; what the run wrote to standard
// error outside the examples belongs to none.
TEST(DocExamples, MessageBoxesGoWithTheirExample) {
  const std::string log = "start\n\1begin 1\n\2printed\nWarning: careful\n\1end 1\n\1begin 2\n\1end 2\n";
  const std::string err = "before\n\1begin 1\nUnknown texture format.\n\1end 1\n\1begin 2\n\1end 2\nafter\n";
  const std::vector<test::ExampleOutcome> out = test::ExampleOutcomes(log, 2, &err);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].ran);
  EXPECT_EQ(out[0].output, "printed\nWarning: careful\nMessage box: Unknown texture format.");
  EXPECT_TRUE(out[1].ran);
  EXPECT_EQ(out[1].output, "");
  EXPECT_EQ(test::ExampleOutcomes(log, 2)[0].output, "printed\nWarning: careful");
}

}  // namespace
}  // namespace gh
