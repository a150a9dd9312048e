// The global-variable and abstract-path commands as scripts reach them.
#include "foundation/abstract_file_system.h"
#include "foundation/global_variables.h"
#include "platform/text.h"
#include "script/lua_fixture.h"

namespace gh::test {
namespace {

// Each test starts the abstract file system. Teardown clears registered paths and sets the three
// test names back to number 0, empty string and no object, so no value carries into the next test.
class FilesScript : public LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    InitAbstractFileSystemModule();
  }
  void TearDown() override {
    ClearAbstractPaths();
    for (const char* name : {"n", "s", "o"}) {
      SetGlobalNumber(name, 0);
      SetGlobalString(name, "");
      SetGlobalObject(name, nullptr);
    }
    LuaFixture::TearDown();
  }
};

TEST_F(FilesScript, GlobalVariablesHoldNumbersStringsAndObjects) {
  Run("SetGlobalNumber('n', 2.5) SetGlobalString('s', 'text') SetGlobalObject('o', Vec3(1, 2, 3))");
  EXPECT_EQ(Number("GetGlobalNumber('n')"), 2.5);
  EXPECT_EQ(Text("GetGlobalString('s')"), "text");
  EXPECT_EQ(Number("GetGlobalObject('o').y"), 2);
  EXPECT_TRUE(True("GetGlobalObject('o') == GetGlobalObject('o')"));  // one userdata per object
  // Absent names and parts read as their start values; names are case-sensitive.
  EXPECT_TRUE(True("GetGlobalString('n') == '' and GetGlobalObject('n') == nil and GetGlobalNumber('N') == 0"));
  Run("SetGlobalObject('o', nil)");
  EXPECT_TRUE(True("GetGlobalObject('o') == nil"));
}

TEST_F(FilesScript, AbstractPathsAreRegisteredResolvedAndCleared) {
  dir_.Write("Assets/Models/Tree.GMF", "tree");
  dir_.Write("Assets/Scripts/Helper.lua", "helped = 1");
  // Before any folder is registered, the lookup finds nothing and gives an empty string.
  EXPECT_EQ(Text("AbstractPath('abstract::tree.gmf')"), "");
  EXPECT_EQ(Number("RegisterAbstractPath('Assets')"), 0);
  std::string root = ToLower(std::filesystem::current_path().generic_string());
  // Lookup ignores case and resolves to the lowercased full path under the working directory.
  EXPECT_EQ(Text("AbstractPath('abstract::Tree.gmf')"), root + "/assets/models/tree.gmf");
  // A path with another prefix comes back unchanged, case included.
  EXPECT_EQ(Text("AbstractPath('incbin::Keep.Case')"), "incbin::Keep.Case");
  Run("dofile('abstract::helper.lua')");
  EXPECT_EQ(Number("helped"), 1);
  Run("ClearAbstractPaths()");
  EXPECT_EQ(Text("AbstractPath('abstract::tree.gmf')"), "");
  // After clearing, dofile on the abstract name returns 0.
  EXPECT_EQ(Number("dofile('abstract::helper.lua')"), 0);  // no longer found
}

}  // namespace
}  // namespace gh::test
