/*
 * Checks that paths reach files on disk whatever their letter case, for reading and for writing,
 * preferring an exact spelling and otherwise the first match in sorted listing order. It also
 * covers the lookup cache following entries made or renamed on disk, absolute-path normalisation,
 * splitting paths into directory, name and extension, and folder, rename, delete and link
 * operations.
 */
#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/stream_factory.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

TEST(FileSystem, PathsSpelledInAnotherCaseOpen) {
  test::TempDir dir;
  dir.Write("Models/Trees/Oak.GMF", "oak");
  std::string root = dir.path().string();
  // Every spelling differs from the one on disk only in letter case or in using backslashes as
  // separators, so each must reach the same three-byte file.
  for (std::string path :
       {root + "/models/trees/oak.gmf", root + "/MODELS/Trees/oak.Gmf", root + "\\models\\trees\\OAK.gmf"}) {
    SCOPED_TRACE(path);
    Ref<TStream> s = ReadStream(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ReadLine(), "oak");
    EXPECT_EQ(FileType(path), kFileRegular);
    EXPECT_EQ(FileSize(path), 3);
  }
  EXPECT_EQ(FileType(root + "/models/TREES"), kFileDirectory);
  EXPECT_EQ(FileType(root + "/models/pine.gmf"), kFileNone);
  EXPECT_EQ(FileSize(root + "/models/pine.gmf"), -1);
}

TEST(FileSystem, ExactNameWinsThenFirstInListingOrder) {
  test::TempDir dir;
  dir.Write("Readme.txt", "upper");
  dir.Write("readme.TXT", "lower");
  dir.Write("README.txt", "exact");
  std::string root = dir.path().string();
  std::string actual;
  // Three names differ only in case; a spelling that matches one of them exactly resolves to that
  // one.
  ASSERT_TRUE(ResolveExistingPath(root + "/README.txt", actual));
  EXPECT_EQ(actual, root + "/README.txt");
  // Sorted case-insensitively, then by bytes: README.txt < Readme.txt < readme.TXT.
  ASSERT_TRUE(ResolveExistingPath(root + "/readme.txt", actual));
  // No name matches exactly here, so the first case-insensitive match in listing order wins.
  EXPECT_EQ(actual, root + "/README.txt");
  std::vector<std::string> names;
  ASSERT_TRUE(ListDirectory(root, names));
  EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "Readme.txt", "readme.TXT"}));
}

TEST(FileSystem, NewEntriesAreSeenDespiteTheCache) {
  test::TempDir dir;
  std::string root = dir.path().string();
  EXPECT_EQ(FileType(root + "/data/file.txt"), kFileNone);
  dir.Write("Data/File.txt", "1");
  // The earlier lookup found nothing; the file written after it must still be found, so a cached
  // miss cannot hide it.
  EXPECT_EQ(FileType(root + "/data/file.txt"), kFileRegular);
  std::filesystem::rename(dir.path() / "Data", dir.path() / "DATA2");
  // After the rename the old spelling fails and the new one resolves, so no stale entry survives.
  EXPECT_EQ(FileType(root + "/data/file.txt"), kFileNone);
  EXPECT_EQ(FileType(root + "/data2/FILE.TXT"), kFileRegular);
}

TEST(FileSystem, CreatingAFileResolvesTheExistingParentIgnoringCase) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Saves" / "Slot1");
  std::string root = dir.path().string();
  {
    Ref<TStream> out = WriteStream(root + "/saves/SLOT1/game.sav");
    ASSERT_TRUE(out);
    out->WriteString("saved");
    out->Close();
  }
  EXPECT_EQ(dir.Read("Saves/Slot1/game.sav"), "saved");
  // Writing a name that exists in another case replaces that file, no twin appears.
  {
    Ref<TStream> out = WriteStream(root + "/SAVES/slot1/GAME.SAV");
    ASSERT_TRUE(out);
    out->WriteString("again");
    out->Close();
  }
  EXPECT_EQ(dir.Read("Saves/Slot1/game.sav"), "again");
  std::vector<std::string> names;
  ListDirectory(root + "/Saves/Slot1", names);
  EXPECT_EQ(names.size(), 1u);
  // Only existing parents are resolved: a missing folder is not created, so the write fails.
  EXPECT_FALSE(WriteStream(root + "/nofolder/x.txt"));
}

TEST(FileSystem, AbsolutePathAndPathPieces) {
  std::string cwd = CurrentDir();
  EXPECT_EQ(AbsolutePath("a/./b/../c.txt"), cwd + "/a/c.txt");
  // Backslashes count as separators, .. drops the previous piece, and a trailing slash is dropped.
  EXPECT_EQ(AbsolutePath("/x\\y\\..\\z/"), "/x/z");
  EXPECT_EQ(AbsolutePath("/"), "/");
  struct {
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
    const char* stripped;
  } cases[] = {
      {"a/b.c.d", "a", "b.c.d", "d", "a/b.c"},
      {"a.b/c", "a.b", "c", "", "a.b/c"},
      {"c:\\x\\y.TGA", "c:\\x", "y.TGA", "TGA", "c:\\x\\y"},
      {"/top", "/", "top", "", "/top"},
      {"plain", "", "plain", "", "plain"},
  };
  // Only a dot in the file name starts an extension, so a.b/c has none and StripExt leaves it
  // whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractDir(c.path), c.dir);
    EXPECT_EQ(StripDir(c.path), c.file);
    EXPECT_EQ(ExtractExt(c.path), c.ext);
    EXPECT_EQ(StripExt(c.path), c.stripped);
  }
}

TEST(FileSystem, RenameDeleteAndFolders) {
  test::TempDir dir;
  std::string root = dir.path().string();
  EXPECT_TRUE(CreateDir(root + "/one/two/three", true));
  EXPECT_EQ(FileType(root + "/ONE/two/Three"), kFileDirectory);
  dir.Write("one/a.txt", "a");
  EXPECT_TRUE(RenameFile(root + "/ONE/A.TXT", root + "/one/two/b.txt"));
  EXPECT_EQ(dir.Read("one/two/b.txt"), "a");
  EXPECT_TRUE(DeleteFile(root + "/one/TWO/B.txt"));
  EXPECT_EQ(FileType(root + "/one/two/b.txt"), kFileNone);
  EXPECT_FALSE(DeleteFile(root + "/one/two/b.txt"));
  EXPECT_TRUE(IsSymbolicLink(root + "/one") == false);
  // IsSymbolicLink is asked with the name in upper case and still finds the link; FileType follows
  // the link to its folder.
  ASSERT_EQ(symlink((root + "/one").c_str(), (root + "/link").c_str()), 0);
  EXPECT_TRUE(IsSymbolicLink(root + "/LINK"));
  EXPECT_EQ(FileType(root + "/link"), kFileDirectory);
}

}  // namespace
}  // namespace gh
