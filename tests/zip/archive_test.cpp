/*
 * Tests the ZIP engine on archives written into a per-test temporary folder. ZipReader lists
 * entries sorted by full name, looks them up exactly, and extracts them to RAM streams or to disk,
 * with optional case-insensitive lookup and passwords. ZipWriter builds new archives or appends to
 * old ones, making entry names relative and refusing names that climb out or are empty. The same
 * archives are also read through "zipe::" paths (archive, entry, password) and "zip::" paths with
 * a password registered per archive. Damaged bytes, pipes, devices and files made by the standard
 * zip program check the refusals and decryption, and a last test covers hiding zipe passwords in
 * printed text.
 */
#include "zip/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/memory_stream.h"
#include "platform/stream_factory.h"
#include "support/read_watch.h"
#include "zip/entry_stream.h"
#include "zip/password_path_stream.h"
#include "zip/zip_fixture.h"

namespace gh {
namespace {

using tools::PakEntry;

// Names in index order, which is the reader's sorted list order.
std::vector<std::string> EntryNames(ZipFile* zip) {
  std::vector<std::string> names;
  for (int i = 0; i < zip->getFileCount(); ++i) names.push_back(zip->getFileInfo(i)->zipFileName);
  return names;
}

// Reads from the current position to the end, so a fresh stream yields its whole content.
std::string ReadAll(TStream* s) { return s->ReadString(s->Size() - s->Pos()); }

class ZipEngineTest : public ::testing::Test {
protected:
  // The engine module is started before each test; the temporary folder belongs to the fixture.
  void SetUp() override { InitZipEngineModule(); }
  test::TempDir dir_;
};

TEST_F(ZipEngineTest, TheEntryListIsSortedByFullName) {
  std::string archive = test::WriteArchive(dir_, "list.zip",
                                           {PakEntry("b.txt", "b"), PakEntry("a/c.txt", "c"), PakEntry("a.txt", "a"),
                                            PakEntry("", "x")});
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(archive), 1);
  EXPECT_EQ(reader->getName(), archive);
  // An entry without a name is listed and keeps its empty names.
  EXPECT_EQ(EntryNames(reader.get()), (std::vector<std::string>{"", "a.txt", "a/c.txt", "b.txt"}));
  SZipFileEntry* c = reader->getFileInfoByName("a/c.txt");
  ASSERT_NE(c, nullptr);
  // path holds the folder part of the name without its trailing slash.
  EXPECT_EQ(c->path, "a");
  EXPECT_EQ(c->header->CompressionMethod, Z_DEFLATED);
  EXPECT_EQ(c->header->DataDescriptor.UncompressedSize, 1u);
  EXPECT_EQ(reader->getFileInfoByName("c.txt"), nullptr);
  EXPECT_EQ(reader->getFileInfoByName("A.TXT"), nullptr);  // the list itself is exact
  try {
    // Index 4 is one past the last of the four entries, and the error text names it.
    reader->getFileInfo(4);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.Message(), "TZipReader.getFileInfo(): Invalid index 4");
  }
  EXPECT_THROW(reader->getFileInfo(-1), EngineError);
  // Closing resets both the count and the name.
  reader->CloseZip();
  EXPECT_EQ(reader->getFileCount(), 0);
  EXPECT_EQ(reader->getName(), "");
}

TEST_F(ZipEngineTest, ArchivesThatDoNotStartWithALocalHeaderHaveNoList) {
  test::WriteArchive(dir_, "good.zip", {PakEntry("a.txt", "junk before me")});
  // The junk prefix means the file no longer starts with a local header signature "PK\x03\x04".
  dir_.Write("junk.zip", "some junk bytes " + dir_.Read("good.zip"));
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(dir_ / "junk.zip"), 1);  // minizip reads it...
  EXPECT_EQ(reader->getFileCount(), 0);              // ...but the engine lists nothing
  // Extraction by name still finds the entry even though the list is empty.
  Ref<ZipRamStream> entry = reader->ExtractFile("a.txt", 0, "");
  ASSERT_TRUE(entry);
  EXPECT_EQ(ReadAll(entry.get()), "junk before me");
  // A signature alone is not an archive.
  EXPECT_EQ(reader->OpenZip(dir_.Write("text.zip", "PK\x03\x04 but nothing else")), 0);
  EXPECT_EQ(reader->OpenZip(dir_ / "none.zip"), 0);
  // A directory that ends early is no list either.
  std::string bytes = dir_.Read("good.zip");
  // Keeps the signature of the first central record and 16 bytes after it, then jumps straight to
  // the end record "PK\x05\x06". The central directory then ends partway through a record.
  dir_.Write("cut.zip", bytes.substr(0, bytes.find("PK\x01\x02") + 20) + bytes.substr(bytes.find("PK\x05\x06")));
  Ref<TZipFileList> list = TZipFileList::Create(ReadStream(dir_ / "cut.zip"), 0, 0);
  EXPECT_FALSE(list);
}

TEST_F(ZipEngineTest, ExtractingChecksNamesPasswordsAndSizes) {
  std::string archive = test::WriteArchive(dir_, "x.zip",
                                           {PakEntry("Dir/Mixed.TXT", "mixed"),
                                            PakEntry("lock.txt", "locked", 8, "pw")});
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(archive), 1);
  // With 0, the lookup ignores case, so the mixed-case entry is found by its lower-case name.
  EXPECT_EQ(ReadAll(reader->ExtractFile("dir/mixed.txt", 0, "").get()), "mixed");
  EXPECT_FALSE(reader->ExtractFile("dir/mixed.txt", 1, ""));  // case-sensitive
  EXPECT_EQ(ReadAll(reader->ExtractFile("Dir/Mixed.TXT", 1, "").get()), "mixed");
  // An encrypted entry yields nothing without the right password.
  EXPECT_FALSE(reader->ExtractFile("lock.txt", 0, ""));
  EXPECT_FALSE(reader->ExtractFile("lock.txt", 0, "wrong"));
  EXPECT_EQ(ReadAll(reader->ExtractFile("lock.txt", 0, "pw").get()), "locked");
  reader->CloseZip();

  // A stated size the archive cannot hold is refused before anything is allocated.
  test::WriteArchive(dir_, "huge.zip", {PakEntry("h.bin", "small", 0)});
  std::string bytes = dir_.Read("huge.zip");
  size_t central = bytes.find("PK\x01\x02");
  // In the ZIP central header, the four bytes at offset 24 are the uncompressed size. Setting them
  // to 0x7F7F7F7F claims about 2.1 GB for a five-byte entry.
  for (int i = 0; i < 4; ++i) bytes[central + 24 + i] = char(0x7F);
  dir_.Write("huge.zip", bytes);
  ASSERT_EQ(reader->OpenZip(dir_ / "huge.zip"), 1);
  EXPECT_FALSE(reader->ExtractFile("h.bin", 0, ""));
}

TEST_F(ZipEngineTest, ExtractToDiskReplacesTheTargetOnlyOnSuccess) {
  std::string archive = test::WriteArchive(dir_, "d.zip",
                                           {PakEntry("good.txt", "extracted"), PakEntry("bad.txt", "x")});
  std::string target = dir_.Write("out/target.txt", "keep me");
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(archive), 1);
  // A missing entry returns 0, and the target keeps "keep me" until the good extraction.
  EXPECT_EQ(reader->ExtractFileToDisk("missing.txt", target, 0, ""), 0);
  // A password given for an entry that is not encrypted is ignored.
  EXPECT_EQ(reader->ExtractFileToDisk("good.txt", target, 0, "secret"), 1);  // a password is not needed
  EXPECT_EQ(dir_.Read("out/target.txt"), "extracted");
  // Restores the target so the failing extraction can be seen to leave it alone.
  dir_.Write("out/target.txt", "keep me");
  reader->CloseZip();
  // Damage the stored CRC of bad.txt: the whole entry is read, found bad, nothing written.
  std::string bytes = dir_.Read("d.zip");
  size_t central = bytes.rfind("PK\x01\x02");  // bad.txt's record is the last
  // Flips the low bit of the first byte of the CRC field, at offset 16 of the central record.
  bytes[central + 16] = char(bytes[central + 16] ^ 1);
  dir_.Write("d.zip", bytes);
  ASSERT_EQ(reader->OpenZip(archive), 1);
  EXPECT_EQ(reader->ExtractFileToDisk("bad.txt", target, 0, ""), 0);
  EXPECT_EQ(dir_.Read("out/target.txt"), "keep me");
  std::vector<std::string> left;
  // Lists the output folder to check for any file left beside the target.
  for (auto& e : std::filesystem::directory_iterator(dir_.path() / "out")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"target.txt"});  // no temporary file stays
  // A target in a folder that does not exist returns 0.
  EXPECT_EQ(reader->ExtractFileToDisk("good.txt", dir_ / "nofolder/x.txt", 0, ""), 0);
}

TEST_F(ZipEngineTest, WriterNamesEntriesRelativelyAndEncryptsReadably) {
  std::string source = dir_.Write("Src/Model.GMF", "model bytes");
  std::string archive = dir_ / "written.zip";
  Ref<ZipWriter> writer = New<ZipWriter>();
  ASSERT_EQ(writer->OpenZip(archive, 0), 1);
  writer->SetCompressionLevel(9);
  // An absolute source path becomes an entry named relative to the root.
  EXPECT_EQ(writer->AddFile(source, ""), 1);
  Ref<TBankStream> stream = TBankStream::Create(nullptr);
  stream->WriteString("from a stream " + std::string(2000, 's'));
  // Backslashes in the name are stored as slashes, as "Data/Level.TXT".
  EXPECT_EQ(writer->AddStream(stream.get(), "Data\\Level.TXT", ""), 1);
  EXPECT_EQ(writer->AddStream(stream.get(), "locked.txt", "pw"), 1);
  // Names that climb above the root, an empty name and a bare "/" are refused with 0.
  for (std::string bad : {"../escape.txt", "a/../../b.txt", "", "/"}) {
    EXPECT_EQ(writer->AddStream(stream.get(), bad, ""), 0) << bad;
  }
  EXPECT_EQ(writer->AddFile(dir_ / "missing.txt", ""), 0);
  writer->CloseZip("comment");

  std::string relativeSource = RelativeEntryName(source);
  // The leading "/" is dropped, so the name starts with the source's second character.
  EXPECT_EQ(relativeSource.front(), source[1]);  // no leading "/"
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(archive), 1);
  std::vector<std::string> names = EntryNames(reader.get());
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(reader->getFileInfoByName(relativeSource));
  EXPECT_TRUE(reader->getFileInfoByName("Data/Level.TXT"));
  EXPECT_EQ(ReadAll(reader->ExtractFile(relativeSource, 1, "").get()), "model bytes");
  // A case-insensitive lookup finds the entry even though its stored name has capitals.
  EXPECT_EQ(ReadAll(reader->ExtractFile("data/level.txt", 0, "").get()), "from a stream " + std::string(2000, 's'));
  EXPECT_FALSE(reader->ExtractFile("locked.txt", 0, ""));
  // Only the prefix is compared.
  EXPECT_EQ(ReadAll(reader->ExtractFile("locked.txt", 0, "pw").get()).substr(0, 14), "from a stream ");
  reader->CloseZip();

  // Appending keeps the old entries.
  ASSERT_EQ(writer->OpenZip(archive, 1), 1);
  EXPECT_EQ(writer->getFileCount(), 3);
  EXPECT_EQ(writer->AddStream(stream.get(), "more.txt", ""), 1);
  EXPECT_EQ(writer->getFileCount(), 4);
  writer->CloseZip("");
  ASSERT_EQ(reader->OpenZip(archive), 1);
  EXPECT_EQ(reader->getFileCount(), 4);
  // Appending needs an existing archive.
  EXPECT_EQ(writer->OpenZip(dir_ / "absent.zip", 1), 0);
}

// An archive or an entry written to a pipe nobody reads, or to a device, is refused at
// once, on the test's own clock.
TEST_F(ZipEngineTest, WritingToAPipeOrADeviceIsRefusedAtOnce) {
  std::string archive = test::WriteArchive(dir_, "p.zip", {PakEntry("a.txt", "a")});
  const std::string pipe = dir_ / "pipe";
  // A FIFO that nothing reads from, so a blocking open or write would hang.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Fails the test if the steps below take over 20 seconds.
  test::TimeLimit limit("writing an archive to a pipe nobody reads", std::chrono::seconds(20));
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(archive), 1);
  Ref<ZipWriter> writer = New<ZipWriter>();
  // Both the pipe and /dev/full are refused by OpenZip with 0.
  for (const std::string& path : {pipe, std::string("/dev/full")}) EXPECT_EQ(writer->OpenZip(path, 0), 0) << path;
  // Extracting writes aside and renames: the pipe is not replaced by a file.
  EXPECT_EQ(reader->ExtractFileToDisk("a.txt", pipe, 0, ""), 0);
  struct stat st {};
  ASSERT_EQ(stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ZipEngineTest, ZipePathsNameArchiveEntryAndPassword) {
  std::string archive = test::WriteArchive(dir_, "e.pak",
                                           {PakEntry("Maps/Level.dat", test::NoiseBytes(10000)),
                                            PakEntry("key.txt", "unlocked", 0, "pw")});
  // Refused paths: no entry, an extra part after the password, a missing entry, an encrypted entry
  // with no password, and a missing archive.
  for (std::string bad :
       {"zipe::" + archive, "zipe::" + archive + "::key.txt::pw::extra", "zipe::" + archive + "::none.txt",
        "zipe::" + archive + "::key.txt", "zipe::" + (dir_ / "none.pak") + "::key.txt"}) {
    EXPECT_FALSE(ReadStream(bad)) << bad;
  }
  EXPECT_FALSE(test::ReadsAs("zipe::" + archive + "::key.txt::wrong", "unlocked"));
  // The prefix and the entry name match in any case. The stream stays read-only even though write
  // access is asked for.
  Ref<TStream> key = OpenStream("ZIPE::" + archive + "::KEY.TXT::pw", true, true);  // read-only anyway
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadLine(), "unlocked");
  EXPECT_THROW(key->WriteString("x"), StreamWriteError);
  // The position is 8 after reading "unlocked", and the failed write did not move it.
  EXPECT_EQ(key->Pos(), 8);

  Ref<TStream> level = ReadStream("zipe::" + archive + "::maps/level.dat");
  ASSERT_TRUE(level);
  std::string noise = test::NoiseBytes(10000);
  EXPECT_EQ(level->Size(), 10000);
  // A forward seek goes straight to 9000.
  EXPECT_EQ(level->Seek(9000), 9000);
  EXPECT_EQ(level->ReadString(10), noise.substr(9000, 10));
  EXPECT_EQ(level->Seek(5), 5);  // backward: read again from the start
  EXPECT_EQ(level->ReadString(10), noise.substr(5, 10));
  // A seek past the end clamps to the size, 10000.
  EXPECT_EQ(level->Seek(50000), 10000);  // past the end: stops there
  EXPECT_EQ(level->Eof(), 1);
  char c;
  // A read at the end returns 0 bytes.
  EXPECT_EQ(level->Read(&c, 1), 0);
  level->Close();
}

TEST_F(ZipEngineTest, ArchivesEncryptedByTheStandardZipToolDecrypt) {
  // One stored and one deflated entry of a few hundred bytes, encrypted by the zip
  // program ("-P"), which writes the sizes after the data of encrypted entries.
  const std::string stored = test::NoiseBytes(300, 5);
  std::string deflated;
  for (int i = 0; i < 12; ++i) deflated += "line " + std::to_string(i) + " of a text that deflates well\n";
  dir_.Write("stored.bin", stored);
  dir_.Write("deflated.txt", deflated);
  // "-0" stores the file without compression.
  ASSERT_TRUE(test::RunProgram({"zip", "-q", "-0", "-P", "pass word", "made.zip", "stored.bin"}, dir_.path()))
      << "the zip program (Debian package zip) is needed";
  // "-9" deflates, and adds to the same archive.
  ASSERT_TRUE(test::RunProgram({"zip", "-q", "-9", "-P", "pass word", "made.zip", "deflated.txt"}, dir_.path()));
  const std::string archive = dir_ / "made.zip";
  Ref<ZipReader> reader = New<ZipReader>();
  ASSERT_EQ(reader->OpenZip(archive), 1);
  for (auto [name, method] : {std::pair{"deflated.txt", Z_DEFLATED}, std::pair{"stored.bin", 0}}) {
    const SZIPCentralFileHeader* header = reader->getFileInfoByName(name)->header.get();
    ASSERT_EQ(header->CompressionMethod, method);
    ASSERT_EQ(header->GeneralBitFlag & 9, 9);  // encrypted, sizes after the data
  }
  // The members reference the local strings, so the table lives only inside this test.
  const struct {
    const char* name;
    const std::string& bytes;
  } entries[] = {{"stored.bin", stored}, {"deflated.txt", deflated}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    // Decrypts in memory with the password given to the call.
    Ref<ZipRamStream> extracted = reader->ExtractFile(e.name, 0, "pass word");
    ASSERT_TRUE(extracted);
    EXPECT_EQ(std::string(extracted->_data.begin(), extracted->_data.end()), e.bytes);
    EXPECT_TRUE(test::ReadsAs("zipe::" + archive + "::" + e.name + "::pass word", e.bytes));
    // "zip::" paths take a password registered for the whole archive.
    TZipStream::SetPassword(archive, "pass word");
    EXPECT_TRUE(test::ReadsAs("zip::" + archive + "//" + e.name, e.bytes));
    // A wrong password or none never reads as the data.
    TZipStream::SetPassword(archive, "pass wore");
    EXPECT_FALSE(test::ReadsAs("zip::" + archive + "//" + e.name, e.bytes));
    // With the password cleared, the data must not read back either.
    TZipStream::ClearPassword(archive);
    EXPECT_FALSE(test::ReadsAs("zip::" + archive + "//" + e.name, e.bytes));
    // Passwords are exact, so a capital "P" fails.
    EXPECT_FALSE(reader->ExtractFile(e.name, 0, "Pass word"));
    // A zipe path with no password part must not read the encrypted entry.
    EXPECT_FALSE(test::ReadsAs("zipe::" + archive + "::" + e.name, e.bytes));
  }
}

TEST(ZipePasswords, AreRedactedForPrinting) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Failed to load \"zipe::a.pak::m.gmf::secret\": Path not found.",
       "Failed to load \"zipe::a.pak::m.gmf::***\": Path not found."},
      {"ZIPE::a.pak::m.gmf::s3cr3t", "ZIPE::a.pak::m.gmf::***"},
      {"zipe::a.pak::m.gmf has no password", "zipe::a.pak::m.gmf has no password"},
      {"'zipe::x::y::p1' and 'zipe::x::z::p2'", "'zipe::x::y::***' and 'zipe::x::z::***'"},
      {"zip::a.pak//m.gmf", "zip::a.pak//m.gmf"},
      // Unquoted: the password alone goes, the rest of the line stays.
      {"cannot open zipe::a.pak::m.lua::secret in dofile", "cannot open zipe::a.pak::m.lua::*** in dofile"},
      {"zipe::a::b::p1\tzipe::a::c::p2\nnext line", "zipe::a::b::***\tzipe::a::c::***\nnext line"},
  };
  // Each password after the third "::" becomes "***". Text ends a password at a quote, a space, a
  // tab or a newline, and names with no password part stay as they are.
  for (const auto& c : cases) EXPECT_EQ(RedactZipePasswords(c.in), c.out);
}

}  // namespace
}  // namespace gh
