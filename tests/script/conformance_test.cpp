// Every name the declaration table holds exists in Lua, class by class and among the
// globals, with the counts the binding is specified to have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "lua_fixture.h"
#include "script/glue.h"

namespace gh::test {
namespace {

// One line of bindings.tsv in column order: an integer order, then ten text cells kept as read.
struct Row {
  int order;
  std::string kind, cls, lua, cpp, params, result, fieldType, isVirtual, firstWins, note;
};

// Skips the header line and splits each later line on tabs. If the file cannot be opened, the
// first getline fails and an empty list is returned, which the size check of 1444 rows then
// reports. std::stoi throws if cell 0 is not a number.
std::vector<Row> ReadTable() {
  std::ifstream in(std::string(GH_SOURCE_DIR) + "/script/bindings.tsv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    // getline drops an empty last field, so "a\tb\t" yields two cells. Padding to 11 gives missing
    // trailing cells empty strings before the cells are indexed.
    cells.resize(11);
    rows.push_back({std::stoi(cells[0]), cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7],
                    cells[8], cells[9], cells[10]});
  }
  return rows;
}

using Conformance = LuaFixture;

// The Lua type registry[class][name] holds, or LUA_TNIL.
int ClassEntryType(lua_State* L, const ClassInfo* cls, const std::string& name) {
  // Class tables live in the registry under the ClassInfo pointer as a light userdata key.
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // A class with no table answers LUA_TNIL after popping the lookup result, so the stack is
  // balanced on both paths.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return LUA_TNIL;
  }
  lua_getfield(L, -1, name.c_str());
  int t = lua_type(L, -1);
  // Pops the entry and the class table.
  lua_pop(L, 2);
  return t;
}

// Every method or field row must appear in its class table with the right Lua type. Each class
// table must hold exactly the declared names, and the per-class and overall counts must match the
// catalogue.
TEST_F(Conformance, EveryClassHoldsEveryDeclaredMemberAndNothingElse) {
  std::vector<Row> rows = ReadTable();
  ASSERT_EQ(rows.size(), 1444u);
  lua_State* L = state_->L;
  std::map<std::string, std::set<std::string>> expected;  // class -> names
  std::map<std::string, int> methods, overrides, fields;
  for (const Row& r : rows) {
    // Only method and field rows name class members; the other kinds are checked in the next test.
    if (r.kind != "method" && r.kind != "field") continue;
    const ClassInfo* cls = GlueClassForName(r.cls);
    ASSERT_NE(cls, nullptr) << r.cls;
    // A method entry is a function, while a field's entry is a light userdata.
    int want = r.kind == "method" ? LUA_TFUNCTION : LUA_TLIGHTUSERDATA;  // a field: its entry
    EXPECT_EQ(ClassEntryType(L, cls, r.lua), want) << r.cls << "." << r.lua;
    // Also tallies the row: a field, an override when isVirtual is "1", or else an own method.
    expected[r.cls].insert(r.lua);
    (r.kind == "field" ? fields : r.isVirtual == "1" ? overrides : methods)[r.cls]++;
  }
  // 45 classes appear here, matching the 45 rows of the catalogue below.
  EXPECT_EQ(expected.size(), 45u) << "TJointCustom6DOF registers nothing of its own";
  // No class table holds a name the table does not declare.
  for (const auto& [name, names] : expected) {
    // Walks every key of the class table. Each key must be a declared name, and since keys are
    // unique, a count equal to the declared set's size means the table holds exactly that set.
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(GlueClassForName(name)));
    lua_rawget(L, LUA_REGISTRYINDEX);
    size_t count = 0;
    for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
      ++count;
      EXPECT_TRUE(names.count(lua_tostring(L, -2))) << name << " holds " << lua_tostring(L, -2);
    }
    // Pops the class table left under the finished lua_next walk.
    lua_pop(L, 1);
    EXPECT_EQ(count, names.size()) << name;
  }
  // Per-class counts of the catalogue (own methods + overrides, fields).
  struct Count {
    const char* cls;
    int own, over, fields;
  };
  // Columns: own methods, overrides, fields.
  const Count catalogue[] = {
      {"TLuaStream", 9, 0, 1},
      {"TSource", 11, 0, 1},
      {"TSound", 4, 0, 0},
      {"TVec2", 2, 0, 2},
      {"TVec3", 11, 0, 3},
      {"TVec4", 1, 0, 4},
      {"TQuat", 13, 0, 4},
      {"TPlane", 13, 0, 4},
      {"TMat3", 1, 0, 9},
      {"TMat4", 4, 0, 16},
      {"TAABB", 13, 0, 13},
      {"TSolid", 16, 0, 4},
      {"TPick", 0, 0, 6},
      {"TLuaState", 25, 0, 2},
      {"TListEnumWrapper", 4, 0, 1},
      {"TJoint", 5, 0, 6},
      {"TJointCustom", 0, 1, 0},
      {"TJointCustomBall", 1, 0, 0},
      {"TJointCustomSlider", 1, 0, 0},
      {"TJointCustom6DOFHinge", 1, 0, 0},
      {"TVehicle", 7, 1, 1},
      {"TTire", 4, 0, 6},
      {"TBuffer", 15, 0, 7},
      {"TModelRef", 7, 0, 2},
      {"TTexture", 15, 0, 2},
      {"TWorld", 14, 0, 30},
      {"TMaterial", 7, 0, 0},
      {"TSurface", 36, 0, 2},
      {"TOctreeNode", 8, 0, 12},
      {"TLayer", 0, 0, 2},
      {"TRenderer", 32, 0, 5},
      {"TFramework", 6, 0, 6},
      {"TEntity", 58, 0, 42},
      {"TEmitter", 10, 0, 4},
      {"TBody", 42, 6, 15},
      {"TController", 4, 3, 7},
      {"TTerrain", 29, 10, 33},
      {"TModel", 11, 18, 5},
      {"TCamera", 35, 4, 54},
      {"TLight", 20, 3, 26},
      {"TPointLight", 4, 16, 8},
      {"TSpotLight", 3, 15, 2},
      {"TDirectionalLight", 3, 12, 9},
      {"TPivot", 1, 2, 0},
      {"TMesh", 8, 7, 2},
  };
  // The sums must also match the totals: 612 methods, of which 98 are overrides (so 514 own), and
  // 358 fields.
  int totalMethods = 0, totalOverrides = 0, totalFields = 0;
  for (const Count& c : catalogue) {
    EXPECT_EQ(methods[c.cls], c.own) << c.cls;
    EXPECT_EQ(overrides[c.cls], c.over) << c.cls;
    EXPECT_EQ(fields[c.cls], c.fields) << c.cls;
    totalMethods += c.own;
    totalOverrides += c.over;
    totalFields += c.fields;
  }
  EXPECT_EQ(totalMethods + totalOverrides, 612);
  EXPECT_EQ(totalOverrides, 98);
  EXPECT_EQ(totalFields, 358);
  // Names absent on purpose.
  EXPECT_EQ(ClassEntryType(L, GlueClassForName("TMat4"), "I"), LUA_TNIL);
  EXPECT_EQ(ClassEntryType(L, GlueClassForName("TMat4"), "J"), LUA_TFUNCTION);
  EXPECT_EQ(ClassEntryType(L, GlueClassForName("TQuat"), "ToAngleAxis"), LUA_TNIL);
}

TEST_F(Conformance, GlobalsAndConstructorGlobals) {
  std::vector<Row> rows = ReadTable();
  std::map<std::string, int> kinds;
  std::set<std::string> ctorNames;
  for (const Row& r : rows) {
    // "app" rows are neither counted nor looked up.
    if (r.kind == "app") continue;
    ++kinds[r.kind];
    // Rows of these kinds must each be a global C function under their Lua name.
    if (r.kind == "command" || r.kind == "framework" || r.kind == "listenum") {
      lua_getglobal(state_->L, r.lua.c_str());
      EXPECT_TRUE(lua_iscfunction(state_->L, -1)) << r.lua;
      lua_pop(state_->L, 1);
    }
    if (r.kind == "constructor") {
      // Constructor globals are "New" plus the class name, as with TSource giving NewTSource. The
      // two exceptions are TVec3 (NewVec3) and TListEnumWrapper (NewTListEnum).
      std::string script = r.cls == "TVec3" ? "Vec3" : r.cls == "TListEnumWrapper" ? "TListEnum" : r.cls;
      ctorNames.insert("New" + script);
    }
  }
  EXPECT_EQ(kinds["command"], 385);
  EXPECT_EQ(kinds["framework"], 36);
  EXPECT_EQ(kinds["listenum"], 1);
  // Exactly 46 constructor globals, and they are the declared ones.
  std::set<std::string> found;
  lua_State* L = state_->L;
  // Walks the global table. Any string key starting with "New" (rfind at 0 is a prefix test) whose
  // value is a C function counts as a constructor.
  for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1)) {
    if (lua_type(L, -2) != LUA_TSTRING) continue;
    std::string name = lua_tostring(L, -2);
    if (name.rfind("New", 0) == 0 && lua_iscfunction(L, -1)) found.insert(name);
  }
  EXPECT_EQ(found.size(), 46u);
  // Set equality means every declared constructor exists and no undeclared New C function does.
  EXPECT_EQ(found, ctorNames);
  EXPECT_TRUE(found.count("NewVec3") && found.count("NewTListEnum"));
  for (const char* absent : {"NewTVec3", "NewTListEnumWrapper", "NewTLuaMethods", "NewTFrameworkCommands",
                             "NewTListEnumClassless", "SetAppTime"}) {
    lua_getglobal(L, absent);
    EXPECT_TRUE(lua_isnil(L, -1)) << absent;
    lua_pop(L, 1);
  }
}

// dofile and require exist, and dofile is a C function. A state made from Lua gets all engine
// globals, and creating it adds no glue entries.
TEST_F(Conformance, EngineCommandsReplaceLuasOwnAndASecondStateGetsEverything) {
  EXPECT_TRUE(True("dofile ~= nil and require ~= nil"));
  lua_getglobal(state_->L, "dofile");
  EXPECT_TRUE(lua_iscfunction(state_->L, -1));
  lua_pop(state_->L, 1);
  size_t glue = GlueInfoCount();
  Run("other = NewTLuaState() ok = other:DoString('assert(NewVec3 and ListEnum and PositionEntity) x = 1')");
  EXPECT_EQ(Number("ok"), 1);
  EXPECT_EQ(Number("other:GetInt('x')"), 1);
  EXPECT_EQ(GlueInfoCount(), glue) << "a second state adds no glue entries";
}

// Each line of each file in script/bound, with any '#' comment cut off, names a built command as
// its second word. Lines with fewer than two words add nothing.
TEST_F(Conformance, UnbuiltCommandsNameThemselves) {
  // Commands whose subsystem has not bound them yet raise "not implemented: <name>".
  std::set<std::string> built;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(GH_SOURCE_DIR) + "/script/bound")) {
    std::ifstream in(entry.path());
    std::string header, name;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line.substr(0, line.find('#')));
      if (words >> header >> name) built.insert(name);
    }
  }
  lua_State* L = state_->L;
  int unbuilt = 0;
  for (const Row& r : ReadTable()) {
    if (r.kind != "command" || built.count(r.lua)) continue;
    ++unbuilt;
    lua_getglobal(L, r.lua.c_str());
    // Each unbuilt command is called with no arguments in protected mode and must fail. Its error
    // message must name the command.
    ASSERT_NE(lua_pcall(L, 0, 1, 0), 0) << r.lua;
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("not implemented: " + r.lua), std::string::npos)
        << lua_tostring(L, -1);
    // Drops the error message so the stack is empty for the next command.
    lua_settop(L, 0);
  }
  // Records the number of unbuilt commands as a property in the test report.
  RecordProperty("unbuilt_commands", unbuilt);
}

}  // namespace
}  // namespace gh::test
