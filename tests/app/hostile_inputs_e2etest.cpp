// Hostile inputs from the user's side: files padded with gigabytes of zeros, sparse files,
// FIFOs and devices, saves to a full disk or past the file size limit, deep hierarchies,
// running out of memory, limits the documentation gives, hooks that call back into what
// runs them, damaged files. The rows are one Lua table (hostile_inputs.lua); each runs in
// an application of its own, so that a crash, an abort or a hang shows as that row's
// failure, with a deadline that ends a hang fast.
//
// Rows that fail today are listed in kKnownFailing with the figure seen: the test fails
// when one of them starts passing (take it off the list) or when any other row fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app_runner.h"

namespace {

struct KnownFailing {
  const char* id;
  const char* figure;  // what the row gave when it was listed
};
const KnownFailing kKnownFailing[] = {
    {"", ""},  // none: every row holds
};

// A hang is ended after this, and so is a deep hierarchy made or walked in time that grows
// faster than its depth (200,000 levels take a few seconds when linear). A sanitizer build
// runs several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kDeadline(300);
#else
constexpr std::chrono::seconds kDeadline(120);
#endif
constexpr int kWorkers = 4;

struct RowInfo {
  std::string id, what, must;
};

struct Outcome {
  bool pass = false;
  std::string figure;
  double seconds = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  return parts;
}

// What a run that printed no verdict ended with.
std::string HowItEnded(const gh::test::AppResult& r) {
  char text[96];
  if (r.timedOut) {
    std::snprintf(text, sizeof text, "no answer: killed by the watchdog after %lld s",
                  static_cast<long long>(kDeadline.count()));
    return text;
  }
  // 255 is the status of an error start.lua did not catch; signals give 129 to 192.
  if (r.exitCode > 128 && r.exitCode <= 128 + 64) {
    std::snprintf(text, sizeof text, "ended by signal %d", r.exitCode - 128);
  } else {
    std::snprintf(text, sizeof text, "exit %d", r.exitCode);
  }
  return std::string(text) + ": " + r.LastWords();
}

Outcome Judge(const std::string& id, const gh::test::AppResult& r) {
  Outcome o;
  const std::string tag = "ROW " + id + " ";
  for (const std::string& line : r.OutLines()) {
    if (line.compare(0, tag.size(), tag) != 0) continue;
    std::string rest = line.substr(tag.size());
    o.pass = rest.compare(0, 5, "pass ") == 0;
    o.figure = rest.substr(rest.find(' ') + 1);
  }
  if (o.figure.empty()) {
    o.pass = false;
    o.figure = HowItEnded(r);
  } else if (r.exitCode != 0 || r.timedOut) {
    o.pass = false;
    o.figure += " (then " + HowItEnded(r) + ")";
  }
  return o;
}

TEST(HostileInputs, EveryRowAnswersWithoutCrashHangOrEndlessRead) {
  GH_REQUIRE_DISPLAY();
  const std::string script = ReadFile(GH_SOURCE_DIR "/tests/app/hostile_inputs.lua");
  ASSERT_FALSE(script.empty());

  std::vector<RowInfo> rows;
  {
    gh::test::AppFolder app;
    app.WriteStart(script);
    gh::test::AppResult r = app.Run(std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r;
    for (const std::string& line : r.OutLines()) {
      if (line.compare(0, 5, "CASE ") != 0) continue;
      std::vector<std::string> parts = SplitTabs(line.substr(5));
      ASSERT_EQ(parts.size(), 3u) << line;
      rows.push_back({parts[0], parts[1], parts[2]});
    }
  }
  ASSERT_FALSE(rows.empty());
  // HOSTILE_ROWS=id,id runs only those rows, to look at them alone.
  if (const char* only = std::getenv("HOSTILE_ROWS")) {
    const std::string wanted = std::string(",") + only + ",";
    std::vector<RowInfo> chosen;
    for (const RowInfo& row : rows)
      if (wanted.find("," + row.id + ",") != std::string::npos) chosen.push_back(row);
    rows = chosen;
  }

  // Workers take rows in turn, each in an application folder of its own that it empties
  // of the row's files between rows.
  std::map<std::string, Outcome> outcomes;
  std::mutex lock;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      gh::test::AppFolder app;
      for (size_t i = next++; i < rows.size(); i = next++) {
        const std::string& id = rows[i].id;
        app.Remove("hostile");
        app.WriteStart("CASE = \"" + id + "\"\n" + script);
        auto start = std::chrono::steady_clock::now();
        gh::test::AppResult r = app.Run(kDeadline);
        Outcome o = Judge(id, r);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        app.Remove("hostile");
        std::lock_guard<std::mutex> guard(lock);
        outcomes[id] = o;
      }
    });
  }
  for (std::thread& t : workers) t.join();

  std::set<std::string> known;
  for (const KnownFailing& k : kKnownFailing)
    if (*k.id) known.insert(k.id);

  std::printf("| id | input | what must happen | s | result | figure |\n|---|---|---|---|---|---|\n");
  for (const RowInfo& row : rows) {
    const Outcome& o = outcomes[row.id];
    std::printf("| %s | %s | %s | %.1f | %s | %s |\n", row.id.c_str(), row.what.c_str(), row.must.c_str(), o.seconds,
                o.pass ? "pass" : "FAIL", o.figure.c_str());
    if (known.count(row.id))
      EXPECT_FALSE(o.pass) << row.id << " (" << row.what << ") passes now: take it off the known-failing list";
    else
      EXPECT_TRUE(o.pass) << row.id << " (" << row.what << "): must give " << row.must << "; gave " << o.figure;
  }
  if (!std::getenv("HOSTILE_ROWS")) {
    for (const std::string& id : known)
      EXPECT_TRUE(outcomes.count(id)) << "the known-failing row " << id << " is no row of the table";
  }
}

}  // namespace
