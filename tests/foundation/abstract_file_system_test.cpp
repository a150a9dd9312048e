#include "foundation/abstract_file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/engine_error.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "zip/zip_fixture.h"

namespace gh {
namespace {

using tools::PakEntry;

class AbstractFileSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitAbstractFileSystemModule();
    ClearAbstractPaths();
  }
  void TearDown() override { ClearAbstractPaths(); }
  std::string Root() const { return dir_.path().string(); }
  std::string Lower(const std::string& relative) const { return ToLower(Root() + "/" + relative); }
  std::string Opened(const std::string& url) {
    Ref<TStream> s = ReadStream(url);
    return s ? s->ReadString(s->Size()) : "<null>";
  }
  test::TempDir dir_;
};

TEST_F(AbstractFileSystemTest, BareNamesFindFilesInAnySubfolderAndInPaks) {
  dir_.Write("Models/Trees/Oak.GMF", "oak");
  dir_.Write("Sounds/Wind.WAV", "wind");
  test::WriteArchive(dir_, "Data/Assets.PAK",
                     {PakEntry("Textures/Bark.DDS", "bark", 0), PakEntry("Textures/", ""), PakEntry("README", "x"),
                      PakEntry("Shaders/Mesh.Vert", "shader")});
  RegisterAbstractPath(Root());
  struct {
    const char* name;
    std::string path;
    const char* bytes;
  } cases[] = {
      {"abstract::Oak.gmf", Lower("models/trees/oak.gmf"), "oak"},
      {"ABSTRACT::wind.wav", Lower("sounds/wind.wav"), "wind"},
      {"abstract::bark.dds", "zip::" + Lower("data/assets.pak") + "//textures/bark.dds", "bark"},
      {"abstract::MESH.VERT", "zip::" + Lower("data/assets.pak") + "//shaders/mesh.vert", "shader"},
      {"abstract::assets.pak", Lower("data/assets.pak"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AbstractPath(c.name), c.path);
    if (!c.bytes) continue;
    // Both the abstract name and the lower-cased path it stands for open.
    EXPECT_EQ(Opened(c.name), c.bytes);
    EXPECT_EQ(Opened(c.path), c.bytes);
  }
  // Keys are bare names: no folders, and no entries without an extension.
  EXPECT_EQ(AbstractPath("abstract::trees/oak.gmf"), "");
  EXPECT_EQ(AbstractPath("abstract::readme"), "");
  EXPECT_EQ(AbstractPath("abstract::textures"), "");
  EXPECT_FALSE(ReadStream("abstract::trees/oak.gmf"));
  EXPECT_FALSE(ReadStream("abstract::"));
}

TEST_F(AbstractFileSystemTest, TheLaterOfTwoDuplicatesWins) {
  // Listing order: a.txt, b.pak, m (folder, walked at once), z.txt
  dir_.Write("a.txt", "root a");
  dir_.Write("m/a.txt", "folder a");
  dir_.Write("m/b.txt", "folder b");
  dir_.Write("m/c.txt", "folder c");
  dir_.Write("z.txt", "root z");
  test::WriteArchive(dir_, "b.pak",
                     {PakEntry("a.txt", "pak a"), PakEntry("x/b.txt", "pak b"), PakEntry("Y/B.TXT", "pak B later"),
                      PakEntry("c.txt", "pak c")});
  test::WriteArchive(dir_, "m/n.pak", {PakEntry("z.txt", "pak z")});
  RegisterAbstractPath(Root());
  EXPECT_EQ(Opened("abstract::a.txt"), "folder a");  // the pak replaced the root file, the folder the pak
  EXPECT_EQ(Opened("abstract::b.txt"), "folder b");  // folder m comes after b.pak
  EXPECT_EQ(Opened("abstract::c.txt"), "folder c");
  EXPECT_EQ(Opened("abstract::z.txt"), "root z");  // z.txt comes after m/n.pak
  std::string before = AbstractPath("abstract::b.txt");
  RegisterAbstractPath(Root() + "/");  // again: the same result
  EXPECT_EQ(AbstractPath("abstract::b.txt"), before);
  ClearAbstractPaths();
  RegisterAbstractPath(Root() + "/b.pak/..");  // "." and ".." are resolved
  EXPECT_EQ(Opened("abstract::a.txt"), "folder a");
  ClearAbstractPaths();
  EXPECT_FALSE(ReadStream("abstract::a.txt"));
  EXPECT_EQ(AbstractPath("abstract::a.txt"), "");
}

TEST_F(AbstractFileSystemTest, LinksVanishedEntriesAndBadPaksDoNotStopTheWalk) {
  dir_.Write("a/file1.txt", "1");
  dir_.Write("a/sub/deep.txt", "deep");
  dir_.Write("z/after.txt", "after");
  dir_.Write("broken.pak", "PK\x03\x04 not really an archive");
  std::string bytes;
  test::WriteArchive(dir_, "cut.pak", {PakEntry("inside.txt", "in")});
  bytes = dir_.Read("cut.pak");
  dir_.Write("cut.pak", bytes.substr(0, bytes.size() - 30));
  // An archive outside the registered folder, reached through a link.
  test::TempDir elsewhere;
  test::WriteArchive(elsewhere, "real.pak", {PakEntry("Models/Linked.GMF", "through the link")});
  // Two links back to the root (walking them would never end), links to a file and to
  // a pak, and a dangling link listed before the rest.
  ASSERT_EQ(symlink(Root().c_str(), (Root() + "/a/loop").c_str()), 0);
  ASSERT_EQ(symlink(Root().c_str(), (Root() + "/z/back").c_str()), 0);
  ASSERT_EQ(symlink((Root() + "/a/file1.txt").c_str(), (Root() + "/a/linked.txt").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere / "real.pak").c_str(), (Root() + "/a/Linked.PAK").c_str()), 0);
  ASSERT_EQ(symlink((Root() + "/nowhere").c_str(), (Root() + "/a/dangling.txt").c_str()), 0);
  alarm(20);  // a walk into the links ends the test program instead of hanging it
  RegisterAbstractPath(Root());
  alarm(0);
  struct {
    const char* name;
    std::string path;  // "" when not registered
  } cases[] = {
      {"file1.txt", Lower("a/file1.txt")},  // listed after the dangling link
      {"deep.txt", Lower("a/sub/deep.txt")},
      {"after.txt", Lower("z/after.txt")},
      {"linked.txt", Lower("a/linked.txt")},  // a link to a file stands as itself
      {"linked.pak", Lower("a/linked.pak")},
      {"linked.gmf", "zip::" + Lower("a/linked.pak") + "//models/linked.gmf"},
      {"dangling.txt", ""},
      {"broken.pak", Lower("broken.pak")},
      {"cut.pak", Lower("cut.pak")},
      {"inside.txt", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AbstractPath(std::string("abstract::") + c.name), c.path) << c.name;
  EXPECT_EQ(Opened("abstract::linked.gmf"), "through the link");
  EXPECT_EQ(Opened("abstract::linked.txt"), "1");
  RegisterAbstractPath(Root() + "/no/such/folder");  // nothing, no error
}

TEST_F(AbstractFileSystemTest, NoFolderIsWalkedTwice) {
  // A folder named "\" is read as the path of its parent ("\" is a separator): walked
  // into, it would list the root again, ever deeper, and the last walk would register
  // the root's file under a path thousands of characters long.
  dir_.Write("top.txt", "top");
  std::filesystem::create_directory(Root() + "/\\");
  alarm(60);
  RegisterAbstractPath(Root());
  alarm(0);
  EXPECT_EQ(AbstractPath("abstract::top.txt"), Lower("top.txt"));
}

TEST_F(AbstractFileSystemTest, PathsWithZeroBytesAreRefused) {
  dir_.Write("a.txt", "a");
  RegisterAbstractPath(Root());
  // Cut at the zero byte, each would name another file (or, registered, the working
  // folder again and again).
  for (const std::string& path :
       {std::string("\0\1\2", 3), Root() + std::string("/a.txt\0.png", 11), std::string("abstract::a.txt\0x", 18)}) {
    EXPECT_THROW(RegisterAbstractPath(path), ScriptError);
    EXPECT_THROW(AbstractPath(path), ScriptError);
    EXPECT_THROW(ReadStream(path), ScriptError);
    EXPECT_THROW(FileType(path), ScriptError);
  }
}

TEST_F(AbstractFileSystemTest, CanonicalFormsOfEveryProtocol) {
  dir_.Write("Data/Game.PAK", "");
  const std::string previous = CurrentDir();
  ASSERT_TRUE(ChangeDir(Root()));
  std::string cwd = ToLower(CurrentDir());
  struct {
    std::string path;
    std::string canonical;
  } cases[] = {
      {"Data\\Game.PAK", cwd + "/data/game.pak"},
      {"data/missing.pak", ""},
      {"zip::Data/Game.PAK//Models/Tree.gmf", "zip::" + cwd + "/data/game.pak//models/tree.gmf"},
      {"ZIP::data\\game.pak//a\\b.gmf//c", "zip::" + cwd + "/data/game.pak//a/b.gmf"},
      {"zip::data.pak", ""},
      {"incbin::Arial9.dds", "incbin::Arial9.dds"},
      {"HTTP::Server\\Path", "http::server/path"},
      {"abstract::nothing.gmf", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AbstractPath(c.path), c.canonical) << c.path;
  ASSERT_TRUE(ChangeDir(previous));
}

}  // namespace
}  // namespace gh
