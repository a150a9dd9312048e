// Callbacks set from above: a lower folder that keeps a function of a higher one (a
// function pointer or std::function member or variable, or a Set…/Add… function that
// takes one to keep) is a way up beside the boundaries. The ones that stay are listed here, each
// with why it is not a boundary; any other fails, and so does a listed one that is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/architecture/source_tree.h"

namespace {

using namespace arch;

struct WayUp {
  const char* name;    // the member, variable or function that keeps the callback
  const char* folder;  // the folder that declares it
  const char* why;
};

const WayUp kWaysUp[] = {
    {"AddFlipHook", "platform", "work before each buffer flip: the engine start-up adds the script's FlipHook"},
    {"SetCallback", "scene",
     "an entity's own callbacks by id: game objects answer its update and collisions with script functions, and "
     "bodies and lights take ids of their own"},
    {"collisionfilter", "scene", "a body's pair filter, callback id 101 of TBody::SetCallback, kept on the entity"},
    {"freefromnetworkcallback", "scene", "an entity that a terminal syncs leaves the terminal's records when freed"},
    {"SetGlobalFunction", "script", "the application's own script functions: Lua calls them by their global names"},
};

// What a lower folder declares: a callback it keeps, or a function that takes one to keep.
struct Keeper {
  std::string name;
  int rank;
  bool installer;
};

// The statements of a header (split at ; { and }), one line each: declarations that
// span lines are read whole.
std::vector<std::string> Statements(const std::string& file) {
  std::vector<std::string> statements;
  std::string current;
  bool continued = false;  // a preprocessor line ending in a backslash
  ForEachCodeLine(file, [&](int, const std::string& line) {
    const size_t text = line.find_first_not_of(" \t");
    if (continued || line[text] == '#') {
      continued = line.back() == '\\';
      return;
    }
    for (char c : line) {
      if (c == ';' || c == '{' || c == '}') {
        if (!current.empty()) statements.push_back(current);
        current.clear();
      } else if (current.empty() && (c == ' ' || c == '\t')) {
        continue;
      } else {
        current += c;
      }
    }
    if (!current.empty()) current += ' ';
  });
  // Access labels and macros without a semicolon open the statement that follows them.
  const std::regex lead(R"(^(?:\s*(?:public|protected|private)\s*:|\s*[A-Z][A-Z0-9_]*\s*\([^()]*\))*\s*)");
  for (std::string& s : statements) s = std::regex_replace(s, lead, "", std::regex_constants::format_first_only);
  return statements;
}

bool IsLayerFile(const std::string& file) { return Rank(TopFolder(file)) >= 0; }

// A layer's header read as statements.
struct Header {
  int rank;
  std::vector<std::string> statements;
};

std::vector<Header> LayerHeaders(const std::vector<std::string>& files) {
  std::vector<Header> headers;
  for (const std::string& file : files)
    if (IsLayerFile(file) && IsHeader(file)) headers.push_back({Rank(TopFolder(file)), Statements(file)});
  return headers;
}

// The names of function pointer types the layers declare (using X = R (*)(...),
// typedef R (*X)(...), using X = std::function<...>), and Lua's C function.
std::set<std::string> CallbackTypes(const std::vector<Header>& headers) {
  const std::regex alias(R"(^using\s+(\w+)\s*=\s*(?:[^=]*\(\s*\*\s*\)|std::function\s*<))");
  const std::regex typed(R"(^typedef\b[^=]*\(\s*\*\s*(\w+)\s*\)\s*\()");
  std::set<std::string> types = {"lua_CFunction"};
  for (const Header& header : headers) {
    for (const std::string& text : header.statements) {
      std::smatch m;
      if (std::regex_search(text, m, alias) || std::regex_search(text, m, typed)) types.insert(m[1]);
    }
  }
  return types;
}

// The callbacks that layer headers keep (members and variables), and the functions that
// take a callback under a name that says they keep it (Set…, Add…, Register…, On…), each
// by name with the folder that declares it.
std::vector<Keeper> Keepers(const std::vector<std::string>& files) {
  const std::vector<Header> headers = LayerHeaders(files);
  const std::set<std::string> types = CallbackTypes(headers);
  std::string typeNames;
  for (const std::string& t : types) typeNames += (typeNames.empty() ? "" : "|") + t;
  const std::string qualifiers = R"((?:(?:static|inline|extern|mutable|const|constexpr)\s+)*)";
  const std::string rest = R"(\s*(?:\[[^\]]*\])?\s*(?:=.*)?$)";
  const std::string type = R"((?!return\b|typedef\b|using\b)(?:[\w:<>,]+[\s*&]+)+)";
  const std::regex pointer("^" + qualifiers + type + R"(\(\s*\*\s*(\w+)\s*\)\s*\([^()]*\))" + rest);
  const std::regex function("^" + qualifiers + R"(std::function\s*<.*>\s+(\w+))" + rest);
  const std::regex aliased("^" + qualifiers + R"((?:\w+::)*(?:)" + typeNames + R"()[\s*]+(\w+))" + rest);
  const std::string keeps =
      "Set|Add|Install|Register|Connect|Attach|Use|Bind|Hook|On|Subscribe|Listen|Push|Insert|Store|Keep";
  const std::regex installer(
      R"(^(?:(?:virtual|static|inline|friend|explicit)\s+)*(?!return\b)[\w:<>]+[\s*&]+(?:\w+::)*)"
      R"(((?:)" +
      keeps + R"()\w*)\s*\((.*)\))");
  const std::regex callbackParameter(R"(\(\s*\*|std::function\s*<|\b(?:)" + typeNames + R"()\b)");
  std::vector<Keeper> keepers;
  for (const Header& header : headers) {
    for (const std::string& text : header.statements) {
      std::smatch m;
      if (std::regex_search(text, m, pointer) || std::regex_search(text, m, function) ||
          std::regex_search(text, m, aliased)) {
        keepers.push_back({m[1], header.rank, false});
      } else if (std::regex_search(text, m, installer)) {
        const std::string parameters = m[2];
        if (std::regex_search(parameters, callbackParameter)) keepers.push_back({m[1], header.rank, true});
      }
    }
  }
  return keepers;
}

// A way up found: the callback's name, the folder that declares it, where it is set.
struct Setting {
  std::string name, folder, where;
};

// The folders that declare each kept name, lowest first.
using Declared = std::map<std::string, std::set<int>>;

// The members and variables that a line of a file in folder `own` assigns, by name and
// declaring folder below `own`. The name is the nearest folder's at or below the file's
// (a higher folder may keep one of its own by that name).
void AssignedFromAbove(const std::string& line, int own, const Declared& members,
                       std::set<std::pair<std::string, int>>& out) {
  static const std::regex assignment(R"((?:->|\.|::|^|[;{)]|\belse\b)\s*(\w+)\s*=(?!=))");
  if (line.find('=') == std::string::npos) return;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), assignment); it != std::sregex_iterator(); ++it) {
    auto member = members.find((*it)[1]);
    if (member == members.end()) continue;
    auto above = member->second.upper_bound(own);
    if (above == member->second.begin()) continue;
    const int nearest = *std::prev(above);
    if (nearest < own) out.insert({member->first, nearest});
  }
}

// The keeping functions of lower folders that a line calls. A function is the lowest
// declaring folder's, since overrides keep for the same owner.
void InstalledFromAbove(const std::string& line, int own, const Declared& installers,
                        std::set<std::pair<std::string, int>>& out) {
  static const std::regex call(R"(\b(\w+)\s*\()");
  // A line that opens with a declaration or definition: its first call is the function
  // it declares.
  static const std::regex definition(
      R"(^\s*(?:(?:virtual|static|inline)\s+)*(?!(?:return|else|new|delete|throw|case|do)\b)[\w:<>]+[\s*&]+(?:\w+::)*\w+\s*\()");
  if (std::none_of(installers.begin(), installers.end(),
                   [&](const auto& i) { return line.find(i.first) != std::string::npos; }))
    return;
  bool declaration = std::regex_search(line, definition);
  for (auto it = std::sregex_iterator(line.begin(), line.end(), call); it != std::sregex_iterator(); ++it) {
    auto installer = installers.find((*it)[1]);
    if (std::exchange(declaration, false) || installer == installers.end()) continue;
    const int lowest = *installer->second.begin();
    if (lowest < own) out.insert({installer->first, lowest});
  }
}

// Where the layer files set a kept callback of a folder below their own.
std::vector<Setting> SettingsFromAbove(const std::vector<std::string>& files) {
  Declared members, installers;
  for (const Keeper& k : Keepers(files)) (k.installer ? installers : members)[k.name].insert(k.rank);
  std::vector<Setting> found;
  for (const std::string& file : files) {
    if (!IsLayerFile(file)) continue;
    const int own = Rank(TopFolder(file));
    ForEachCodeLine(file, [&](int number, const std::string& line) {
      std::set<std::pair<std::string, int>> here;
      AssignedFromAbove(line, own, members, here);
      InstalledFromAbove(line, own, installers, here);
      for (const auto& [name, rank] : here)
        found.push_back({name, Layers()[size_t(rank)], file + ":" + std::to_string(number) + ": " + line});
    });
  }
  return found;
}

TEST(WaysUp, OnlyTheListedCallbacksAreSetFromAbove) {
  const std::vector<Setting> settings = SettingsFromAbove(AllSourceFiles());
  std::set<std::pair<std::string, std::string>> listed, used;
  for (const WayUp& w : kWaysUp) listed.insert({w.name, w.folder});
  std::vector<std::string> unlisted;
  for (const Setting& s : settings) {
    used.insert({s.name, s.folder});
    if (!listed.count({s.name, s.folder})) unlisted.push_back(s.folder + "/ keeps " + s.name + ", set at " + s.where);
  }
  EXPECT_TRUE(unlisted.empty()) << "callbacks of a lower folder set from a higher one: declare a boundary instead "
                                   "(ARCHITECTURE.md), or list a genuine per-object hook in kWaysUp:"
                                << Listed(unlisted);
  std::vector<std::string> stale;
  for (const auto& [name, folder] : listed)
    if (!used.count({name, folder})) stale.push_back(folder + "/ " + name);
  EXPECT_TRUE(stale.empty()) << "listed in kWaysUp but set from above nowhere: take the row out:" << Listed(stale);
}

}  // namespace
