// docs/first-steps.md shows every example of docs/examples as the file has it, so that
// what a reader copies from the page is what the tests run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using gh::test::ReadFile;

TEST(FirstSteps, ShowsEveryExampleAsItsFileHasIt) {
  const fs::path docs = fs::path(GH_SOURCE_DIR) / "docs";
  const std::string page = ReadFile(docs / "first-steps.md");
  ASSERT_FALSE(page.empty());
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(docs / "examples")) {
    if (entry.path().extension() != ".lua") continue;
    ++examples;
    const std::string block = "```lua\n" + ReadFile(entry.path()) + "```\n";
    EXPECT_NE(page.find(block), std::string::npos)
        << entry.path().filename() << " is not on the page as the file has it";
  }
  EXPECT_GE(examples, 6);
}

}  // namespace
