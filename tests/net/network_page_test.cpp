// docs/network.md gives the limits a server starts with; the hostile-peer tests show
// what each does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "net/net_settings.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

// The number in the table row that starts with `row`, its thousands separators dropped;
// -1 when the page has no such row.
int RowNumber(const std::string& page, const std::string& row) {
  size_t at = page.find("\n" + row + " | ");
  if (at == std::string::npos) return -1;
  at += row.size() + 4;
  std::string digits;
  for (; at < page.size() && page[at] != ' '; ++at)
    if (page[at] != ',') digits += page[at];
  return digits.empty() ? -1 : std::stoi(digits);
}

TEST(NetworkPage, GivesTheLimitsTheSettingsStartWith) {
  const std::string page = test::ReadFile(std::filesystem::path(GH_SOURCE_DIR) / "docs" / "network.md");
  const NetSettings defaults;
  const std::pair<const char*, int> rows[] = {
      {"| entities one peer may have on the server", defaults.maxentitiesperpeer},
      {"| entities all peers together may have on the server", defaults.maxremoteentities},
      {"| records in one message", defaults.maxrecordspermessage},
      {"| entities made from peers' records in one frame (one `Update` of the server)",
       defaults.maxentitiesperupdate},
  };
  for (const auto& [row, value] : rows) EXPECT_EQ(RowNumber(page, row), value) << row;
}

}  // namespace
}  // namespace gh
