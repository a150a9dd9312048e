#pragma once
// The text of a scene file ("VXS" header), read into the blocks the scene loader builds
// from, out of bytes in memory or out of a stream. A stream is read a piece at a time as
// the lines are needed: reading costs time in proportion to the file's length, and
// memory only for a line and the user data at hand.
//
// Lines end at a line feed or the end of the data; carriage returns are dropped (as
// every text line the engine reads). A zero byte met in the text ends the line and the
// text: nothing after it is read (user data, read by its length, may hold zeros). Lines are trimmed of bytes up to code
// 32 at both ends unless said otherwise.
// - Header: the first line, untrimmed, splits at "_" into exactly three parts, the
//   first of which is "VXS".
// - Top level: "//" starts a comment; a line with "=" is a scene key (key and value
//   trimmed, text after a second "=" dropped); any other line with a word opens a block
//   whose class is that first word, lowered.
// - In a block, until a line "}": a line with "=" is a block key (the key lowered, the
//   value up to a second "=" with every double quote removed; spaces around "=" are
//   kept); a line "userdata:" (any case) is followed directly by a little-endian int32
//   n and n raw bytes; a line with "{" and at least two words opens a nested block;
//   other lines are ignored. The end of the data ends every open block.
//
// Damage ends the read with a warning naming the file, and what was read before it is
// delivered as if the data had ended there: a user-data length that is negative or
// reaches past the end, or blocks nested deeper than kMaxSceneNesting.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gh {

class TStream;

inline constexpr int kMaxSceneNesting = 128;

struct SceneBlock {
  std::string cls;  // lowered
  // In file order; a later key of the same name replaces the earlier one (Value and
  // Has read the last).
  std::vector<std::pair<std::string, std::string>> keys;
  bool hasUserData = false;  // a user-data section of at least one byte
  std::string userdata;
  std::vector<SceneBlock> blocks;  // nested, in file order

  // The value of a (lowered) key; empty when absent.
  const std::string& Value(std::string_view key) const;
  bool Has(std::string_view key) const;
};

// What the reader hands on, in file order: that the header matched, then each scene key
// and each top-level block once it is complete.
class SceneTextVisitor {
public:
  virtual ~SceneTextVisitor() = default;
  virtual void Begin() {}
  virtual void SceneKey(const std::string& key, const std::string& value) = 0;
  virtual void Block(const SceneBlock& block) = 0;
};

// false when the header does not match (nothing is delivered). path names the file in
// the warnings. The stream is read from its position to its end, or only up to the
// point where its first line cannot be a header; its read errors pass through.
bool ReadSceneText(std::string_view bytes, const std::string& path, SceneTextVisitor& visitor);
bool ReadSceneText(TStream* stream, const std::string& path, SceneTextVisitor& visitor);

// Watches a file's bytes as they are read, in order: Possible is false once they show
// that the header cannot match (the first line, carriage returns dropped, does not begin
// with "VXS_"), so that a reader stops there instead of reading the rest of a file that
// is no scene; true while it still can.
class SceneOpeningCheck {
public:
  bool Possible(std::string_view more);

private:
  size_t matched_ = 0;
  bool refused_ = false;
};

}  // namespace gh
