#pragma once
// Judging game situations: a game script prints "ROW <id> <figure>" for each, the same
// scenes built in plain Bullet give their figures by id, and each row is held to what
// physics says with its tolerance. Rows listed as known to fail must still fail, so the
// list stays true; every other row must pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "physics/game_cases_bullet.h"
#include "support/app_runner.h"

namespace game_cases {

constexpr double kG = 9.81;
constexpr double kPi = 3.14159265358979323846;
// Sines, cosines and tangents of angles in degrees, as the rows state them.
inline double Sin(double degrees) { return std::sin(degrees * kPi / 180); }
inline double Cos(double degrees) { return std::cos(degrees * kPi / 180); }
inline double Tan(double degrees) { return std::tan(degrees * kPi / 180); }

enum class Check { Near, AtMost, AtLeast };

struct Row {
  const char* id;
  const char* situation;
  const char* figure;
  Check check;
  double expected;  // Near: the value; AtMost / AtLeast: the bound
  double tolerance;
};

// A row that fails today: its id, then ours and Bullet's figures when it was listed.
struct KnownFailing {
  const char* id;
  const char* figures;
};

inline bool Passes(const Row& row, double value) {
  if (!std::isfinite(value)) return false;
  switch (row.check) {
    case Check::Near: return std::fabs(value - row.expected) <= row.tolerance;
    case Check::AtMost: return value <= row.expected + row.tolerance;
    case Check::AtLeast: return value >= row.expected - row.tolerance;
  }
  return false;
}

inline std::string Expected(const Row& row) {
  char text[64];
  switch (row.check) {
    case Check::Near: std::snprintf(text, sizeof text, "%.4g +- %.3g", row.expected, row.tolerance); break;
    case Check::AtMost: std::snprintf(text, sizeof text, "<= %.4g", row.expected + row.tolerance); break;
    case Check::AtLeast: std::snprintf(text, sizeof text, ">= %.4g", row.expected - row.tolerance); break;
  }
  return text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline GameFigures ParseRows(const std::vector<std::string>& lines) {
  GameFigures figures;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string tag, id;
    double value = 0;
    if (in >> tag >> id >> value && tag == "ROW") figures[id] = value;
  }
  return figures;
}

// Runs the shared helpers and then the cases file (both under tests/physics) as the
// application's start script, and judges its rows beside Bullet's figures, printing
// the table of both.
template <size_t RowCount, size_t KnownCount>
void JudgeBesideBullet(const char* casesFile, const Row (&rows)[RowCount],
                       const KnownFailing (&knownFailing)[KnownCount], const GameFigures& bullet) {
  gh::test::AppFolder app;
  app.WriteStart(ReadFile(GH_SOURCE_DIR "/tests/physics/game_helpers.lua") +
                 ReadFile(std::string(GH_SOURCE_DIR "/tests/physics/") + casesFile));
  gh::test::AppResult r = app.Run(std::chrono::seconds(300));
  ASSERT_EQ(r.exitCode, 0) << r;
  const GameFigures ours = ParseRows(r.OutLines());

  std::set<std::string> known;
  for (const KnownFailing& k : knownFailing)
    if (*k.id) known.insert(k.id);

  std::printf("| id | situation | figure | ours | Bullet | expected | ours | Bullet |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    auto o = ours.find(row.id);
    auto b = bullet.find(row.id);
    ASSERT_NE(o, ours.end()) << "the script printed no figure for " << row.id << "\n" << r;
    ASSERT_NE(b, bullet.end()) << "the Bullet scenes gave no figure for " << row.id;
    const bool pass = Passes(row, o->second);
    std::printf("| %s | %s | %s | %.4g | %.4g | %s | %s | %s |\n", row.id, row.situation, row.figure, o->second,
                b->second, Expected(row).c_str(), pass ? "pass" : "FAIL", Passes(row, b->second) ? "pass" : "FAIL");
    if (known.count(row.id))
      EXPECT_FALSE(pass) << row.id << " (" << row.situation << ") passes now with " << o->second
                         << ": take it off the known-failing list";
    else
      EXPECT_TRUE(pass) << row.id << " (" << row.situation << "): " << row.figure << " " << o->second << ", expected "
                        << Expected(row) << "; Bullet " << b->second;
  }
  EXPECT_EQ(ours.size(), RowCount) << "the script printed rows the table does not judge";
}

}  // namespace game_cases
