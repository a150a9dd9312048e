// The pages check themselves: each script of tests/docs/probes checks claims of docs/ as
// a user who knows only the pages would, in an application folder of its own. A claim
// that the engine does not bear out fails the test, naming the page and the claim,
// unless known_wrong.lua lists it; a listed claim that holds now, a claim no longer on
// its page and a row no claim probes fail it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/app_runner.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

namespace fs = std::filesystem;

fs::path ProbeFolder() { return fs::path(GH_SOURCE_DIR) / "tests" / "docs" / "probes"; }

// The probe scripts by area: every script of the folder but the shared ones.
std::vector<std::string> Areas() {
  std::vector<std::string> areas;
  for (const auto& entry : fs::directory_iterator(ProbeFolder())) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".lua" && stem != "probe" && stem != "known_wrong") areas.push_back(stem);
  }
  std::sort(areas.begin(), areas.end());
  return areas;
}

// The start.lua that runs one area: the shared helpers, the known-wrong rows, the area's
// claims and the report, each file loaded under its own name so that errors name it.
std::string StartScript(const std::string& area) {
  const std::string docs = (fs::path(GH_SOURCE_DIR) / "docs").string() + "/";
  const std::string probes = ProbeFolder().string() + "/";
  return "PROBE_DOCS = [==[" + docs + "]==]\n" + "PROBE_AREA = \"" + area + "\"\n" + "local probes = [==[" + probes +
         "]==]\n" +
         "local function Run(name)\n"
         "  local file = assert(io.open(probes .. name, \"rb\"))\n"
         "  local text = file:read(\"*a\")\n"
         "  file:close()\n"
         "  local chunk, message = loadstring(text, \"@\" .. name)\n"
         "  if not chunk then error(message, 0) end\n"
         "  chunk()\n"
         "end\n"
         "Run(\"probe.lua\")\n"
         "Run(\"known_wrong.lua\")\n"
         "Run(PROBE_AREA .. \".lua\")\n"
         "ProbeReport()\n";
}

bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

class DocProbe : public testing::TestWithParam<std::string> {};

TEST_P(DocProbe, EveryClaimHoldsOrIsKnownWrong) {
  GH_REQUIRE_DISPLAY();
  const std::string& area = GetParam();
  test::AppFolder app;
  app.WriteStart(StartScript(area));
  const test::AppResult r = app.Run(std::chrono::seconds(300));
  ASSERT_FALSE(r.timedOut) << r;
  EXPECT_EQ(r.exitCode, 0) << r;
  bool done = false;
  for (const std::string& line : r.LogLines()) {
    if (StartsWith(line, "PROBE DONE " + area + ":")) done = true;
    for (const char* kind : {"PROBE WRONG ", "PROBE FIXED ", "PROBE UNQUOTED ", "PROBE STALE ", "PROBE TWICE "})
      if (StartsWith(line, kind)) ADD_FAILURE() << line;
  }
  EXPECT_TRUE(done) << "the probe did not report\n" << r;
}

INSTANTIATE_TEST_SUITE_P(Pages, DocProbe, testing::ValuesIn(Areas()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace gh
