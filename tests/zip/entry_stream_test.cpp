/*
 * Tests opening archive entries through path strings: "zip::archive//entry" opens one entry,
 * "zip?::" falls back to the plain path when the archive is missing, and "zipe::archive::entry" is
 * a second route that is checked separately. Each fixture test writes its archives into its own
 * temporary folder with the fixture helpers. The tests then check case-insensitive lookup, the
 * buffer placed in front of the entry stream, seeking in a large deflated entry, and passwords
 * keyed by a canonical archive path. They also check that damaged or lying entries give the
 * expected engine error, or a null stream, on every read path.
 */
#include "zip/entry_stream.h"

#include <gtest/gtest.h>

#include "platform/buffered_stream.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "zip/archive.h"
#include "zip/password_path_stream.h"
#include "zip/zip_fixture.h"

namespace gh {
namespace {

using tools::PakEntry;

class ZipStreamTest : public ::testing::Test {
protected:
  // Runs before every ZipStreamTest body, so the engine is initialised ahead of the first
  // ReadStream call.
  void SetUp() override { InitZipEngineModule(); }
  // Per-test temporary folder; every archive path built below lies inside it.
  test::TempDir dir_;
};

TEST_F(ZipStreamTest, EntriesOpenIgnoringCaseThroughTheBuffer) {
  std::string archive = test::WriteArchive(dir_, "Data.PAK",
                                           {PakEntry("Sub/File.txt", "stored text", 0), PakEntry("Folder/", ""),
                                            PakEntry("readme.txt", "deflated text")});
  // Upper case, lower case and a backslash separator must all find the stored entry
  // "Sub/File.txt", whose 11 bytes are "stored text".
  for (std::string url : {"zip::" + archive + "//SUB/FILE.TXT", ToLower("zip::" + archive + "//sub/file.txt"),
                          "ZIP::" + archive + "//Sub\\File.txt"}) {
    SCOPED_TRACE(url);
    Ref<TStream> s = ReadStream(url);
    ASSERT_TRUE(s);
    EXPECT_TRUE(DownCast<TBufferedStream>(s.get()));
    EXPECT_EQ(s->Size(), 11);
    EXPECT_EQ(s->ReadLine(), "stored text");
    // After all 11 bytes are read, Eof reports 1.
    EXPECT_EQ(s->Eof(), 1);
  }
  Ref<TStream> deflated = ReadStream("zip::" + archive + "//readme.txt");
  ASSERT_TRUE(deflated);
  EXPECT_EQ(deflated->ReadString(deflated->Size()), "deflated text");
  // No entry part, an absent entry, an absent archive and a file that is not a zip: each gives a
  // null stream rather than an exception.
  for (std::string bad :
       {"zip::" + archive, "zip::" + archive + "//nothing.txt", "zip::" + (dir_ / "none.pak") + "//a",
        "zip::" + dir_.Write("plain.pak", "not a zip") + "//a"}) {
    EXPECT_FALSE(ReadStream(bad)) << bad;
  }
  EXPECT_FALSE(OpenStream("zip::" + archive + "//readme.txt", true, true));
  try {
    // The stream opened for reading rejects writes by raising EngineError.
    deflated->WriteInt(1);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.Message(), "Stream is not writeable");
  }
}

TEST_F(ZipStreamTest, QuestionMarkProtocolFallsBackToThePlainPath) {
  std::string plain = dir_.Write("readme.txt", "plain file");
  std::string archive = test::WriteArchive(dir_, "a.pak", {PakEntry("readme.txt", "from archive")});
  // The archive is missing, so the part after "//" is opened as an ordinary file; plain is an
  // absolute path inside dir_.
  Ref<TStream> s = ReadStream("zip?::" + (dir_ / "missing.pak") + "//" + plain);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadLine(), "plain file");
  s = ReadStream("zip?::" + archive + "//readme.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadLine(), "from archive");
  // Without the question mark, a missing archive has no fallback.
  EXPECT_FALSE(ReadStream("zip::" + (dir_ / "missing.pak") + "//" + plain));
}

TEST_F(ZipStreamTest, BackwardSeeksInALargeEntryReturnTheSameBytes) {
  // 16 MiB of noise, so the level-1 deflate data is about as large as the entry.
  const std::string big = test::NoiseBytes(16 << 20, 7);
  std::vector<PakEntry> entries{PakEntry("big.bin", big)};
  entries[0].level = 1;
  std::string archive = test::WriteArchive(dir_, "big.pak", entries);
  Ref<TStream> s = ReadStream("zip::" + archive + "//big.bin");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Size(), int64_t(big.size()));
  std::string all = s->ReadString(s->Size());  // the CRC is checked at the end
  EXPECT_TRUE(all == big);
  // Offsets jump backward and forward (15 MiB, then 100, 8 MiB, 0, 5); each read must match the
  // original bytes at that offset.
  for (int64_t at : {int64_t(15 << 20), int64_t(100), int64_t(8 << 20), int64_t(0), int64_t(5)}) {
    EXPECT_EQ(s->Seek(at), at);
    EXPECT_EQ(s->ReadString(4096), big.substr(size_t(at), 4096)) << at;
  }
  // The entry stream itself, without the buffer in front.
  Ref<TZipStream> raw = TZipStream::Open_(archive, "BIG.BIN", ReadStream(archive));
  ASSERT_TRUE(raw);
  raw->Seek(1000);
  EXPECT_EQ(raw->ReadString(10), big.substr(1000, 10));
  raw->Seek(10);
  EXPECT_EQ(raw->ReadString(10), big.substr(10, 10));
  // A seek 50 bytes past the end returns the entry size instead.
  EXPECT_EQ(raw->Seek(int64_t(big.size()) + 50), int64_t(big.size()));  // past the end stops there
  raw->Close();
  raw->Close();  // a second close does nothing
  char c;
  // Reading after Close yields 0 bytes.
  EXPECT_EQ(raw->Read(&c, 1), 0);
}

TEST_F(ZipStreamTest, PasswordEntriesReadWithTheirPasswordOnly) {
  // The deflated secret is 16 + 5000 = 5016 bytes; the stored one uses the same password;
  // public.txt has none.
  std::string archive = test::WriteArchive(
      dir_, "locked.pak",
      {PakEntry("secret.txt", "deflated secret " + std::string(5000, 'x'), Z_DEFLATED, "open sesame"),
       PakEntry("stored.txt", "stored secret", 0, "open sesame"), PakEntry("public.txt", "anyone")});
  std::string url = "zip::" + archive + "//secret.txt";
  EXPECT_FALSE(ReadStream(url));  // no password set
  EXPECT_TRUE(ReadStream("zip::" + archive + "//public.txt"));
  TZipStream::SetPassword(archive, "wrong");
  // ReadsAs turns a thrown EngineError into false, so the wrong password may fail either on open
  // or while reading.
  EXPECT_FALSE(test::ReadsAs(url, "deflated secret " + std::string(5000, 'x')));
  // Set under another spelling of the path: the canonical form is the key.
  TZipStream::SetPassword(ToUpper(archive.substr(0, 1)) + archive.substr(1), "open sesame");
  EXPECT_EQ(TZipStream::GetPassword(archive), "open sesame");
  Ref<TStream> s = ReadStream(url);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadString(s->Size()), "deflated secret " + std::string(5000, 'x'));
  s = ReadStream("zip::" + archive + "//stored.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadLine(), "stored secret");
  s->Seek(3);
  // Seeking 3 bytes into the encrypted stored entry skips "sto" of "stored secret".
  EXPECT_EQ(s->ReadLine(), "red secret");
  TZipStream::ClearPassword(archive);
  EXPECT_EQ(TZipStream::GetPassword(archive), "");
  // After ClearPassword the protected entry no longer opens.
  EXPECT_FALSE(ReadStream(url));
}

TEST_F(ZipStreamTest, DamagedEntriesRaiseZipDataError) {
  const std::string text = test::NoiseBytes(20000, 3);
  test::WriteArchive(dir_, "stored.pak", {PakEntry("s.bin", text, 0)});
  test::WriteArchive(dir_, "deflated.pak", {PakEntry("d.bin", std::string(20000, 'a') + text)});
  // Damage the entry data (not the headers): the middle of the stored bytes, and the
  // deflated stream a little after its start.
  test::FlipByte(dir_, "stored.pak", test::FindInFile(dir_, "stored.pak", text.substr(0, 16)) + 10000);
  test::FlipByte(dir_, "deflated.pak", 60);
  for (auto [name, entry] : {std::pair{"stored.pak", "s.bin"}, std::pair{"deflated.pak", "d.bin"}}) {
    SCOPED_TRACE(name);
    Ref<TStream> s = ReadStream("zip::" + (dir_ / name) + "//" + entry);
    ASSERT_TRUE(s);
    try {
      // Reading the whole entry must raise before returning, with the same message for the stored
      // and the deflated archive.
      s->ReadString(s->Size());
      FAIL() << "damage not noticed";
    } catch (const TZipStreamReadException& e) {
      EXPECT_EQ(e.Message(), "Zip data error");
    }
  }
}

// What reading a whole entry gives: its bytes, "<null>" when it does not open, or the
// message of the error raised on the way.
template <class Read>
std::string Outcome(Read read) {
  // Converts engine errors into "error: message" text and other exceptions into "foreign
  // exception:" text, so a wrong exception type fails the comparison instead of ending the test.
  try {
    return read();
  } catch (const EngineError& e) {
    return "error: " + e.Message();
  } catch (const std::exception& e) {
    return std::string("foreign exception: ") + e.what();
  }
}

TEST_F(ZipStreamTest, LyingOrDamagedEntriesAreErrorsOnEveryPath) {
  const std::string text = "a small text, stored or deflated\n";
  // 3000 'x' plus the 33-byte text, deflated raw at level 6.
  const std::string deflated = DeflateRaw(std::string(3000, 'x') + text, 6);
  auto crc = [](const std::string& d) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(d.data()), uInt(d.size())));
  };
  std::string damaged = deflated;
  // Inverting the third byte damages the deflate data near its start.
  damaged[2] = char(damaged[2] ^ 0xFF);
  // Each case hand-builds one entry with a chosen method, CRC and claimed size; for example
  // "claims one byte more" states 34 bytes for the 33-byte text and must give "Zip file error".
  const struct {
    const char* name;
    tools::RawZipEntry entry;
    const char* error;  // nullptr: the entry reads as text
    bool zipeOpens;     // a "zipe" stream checks the first byte only
  } cases[] = {
      {"truthful", tools::TruthfulEntry("a.txt", text), nullptr, true},
      {"stored, claims 4 GiB", {"a.txt", text, 0, crc(text), 0xFFFFFFFFull}, "Zip file error", false},
      {"stored, claims 2^62 (zip64)",
       {"a.txt", text, 0, crc(text), uint64_t(1) << 62, true},
       "Zip file error",
       false},
      {"stored, claims one byte more", {"a.txt", text, 0, crc(text), text.size() + 1}, "Zip file error", false},
      {"deflated, claims more than deflate expands to",
       {"a.txt", deflated, Z_DEFLATED, crc(text), uint64_t(deflated.size()) * 2000},
       "Zip file error",
       false},
      {"bad CRC", {"a.txt", text, 0, crc(text) ^ 1, text.size()}, "Zip data error", true},
      {"damaged deflate data", {"a.txt", damaged, Z_DEFLATED, 0, 3000 + text.size()}, "Zip data error", false},
      {"deflate data cut short",
       {"a.txt", deflated.substr(0, deflated.size() / 2), Z_DEFLATED, 0, 3000 + text.size()},
       "Zip buffer error",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same hostile.pak before reading it.
    const std::string archive = dir_.Write("hostile.pak", tools::HandArchive({c.entry}));
    const std::string zip = "zip::" + archive + "//a.txt";
    const std::string expected = c.error ? std::string("error: ") + c.error : text;
    // A script file is read whole (dofile, require, RunScript).
    EXPECT_EQ(Outcome([&] {
                std::string bytes;
                // The whole-file load path must give the same text or error message as ReadStream.
                LoadStreamBytes(zip, bytes);
                return bytes;
              }),
              expected);
    EXPECT_EQ(Outcome([&] {
                Ref<TStream> s = ReadStream(zip);
                return s ? s->ReadString(s->Size()) : "<null>";
              }),
              expected);
    // The zip engine's own paths give the Null object for every failure.
    Ref<ZipReader> reader = New<ZipReader>();
    // OpenZip returns 1 on success; the archive itself is valid even when its entry lies.
    ASSERT_EQ(reader->OpenZip(archive), 1);
    // ExtractFile must return null for every failing case rather than raise.
    Ref<ZipRamStream> extracted = reader->ExtractFile("a.txt", 0, "");
    EXPECT_EQ(extracted ? std::string(extracted->_data.begin(), extracted->_data.end()) : "<null>",
              c.error ? "<null>" : text);
    reader->CloseZip();
    EXPECT_EQ(Outcome([&] {
                // When zipeOpens is false the zipe route returns a null stream, which Outcome
                // reports as "<null>".
                Ref<TStream> s = ReadStream("zipe::" + archive + "::a.txt");
                return s ? s->ReadString(s->Size()) : "<null>";
              }),
              c.zipeOpens ? expected : "<null>");
  }
}

TEST(ZipEntries, NamesLongerThanTheNameBufferAreReadWhole) {
  // minizip leaves a name that fills its buffer without an ending zero.
  const std::string name = std::string(5000, 'n') + ".txt";
  test::TempDir dir;
  const std::string archive = dir.Write("long.pak", tools::HandArchive({tools::TruthfulEntry(name, "long")}));
  unzFile file = unzOpen64(archive.c_str());
  ASSERT_TRUE(file);
  ASSERT_EQ(unzGoToFirstFile(file), UNZ_OK);
  ZipEntryInfo info;
  // CurrentEntryInfo must return the whole name, not a truncated or unterminated one.
  ASSERT_TRUE(CurrentEntryInfo(file, info));
  EXPECT_EQ(info.name, name);
  unzClose(file);
}

TEST(ZipErrors, EveryNegativeCodeRaises) {
  struct {
    int code;
    const char* message;
  } cases[] = {{-1, "Zip file error"},   {-2, "Zip stream error"}, {-3, "Zip data error"},
               {-4, "Zip memory error"}, {-5, "Zip buffer error"}, {-6, "Zip version error"},
               {-102, "Zip file error"}, {-105, "Zip file error"}};
  for (const auto& c : cases) {
    try {
      // Codes -1 to -6 each map to their own message, while -102 and -105 both map to "Zip file
      // error".
      CheckZLibError(c.code);
      ADD_FAILURE() << c.code;
    } catch (const TZipStreamReadException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_NO_THROW(CheckZLibError(0));
  // Zero and positive codes such as 4096 do not raise.
  EXPECT_NO_THROW(CheckZLibError(4096));
}

TEST(ZipPasswords, CanonicalArchivePaths) {
  std::string cwd = ToLower(CurrentDir());
  // A relative path is joined to the lower-cased current folder and the whole result is
  // lower-cased.
  EXPECT_EQ(TZipStream::GetCanonicalZipPath("Data/Game.PAK"), cwd + "/data/game.pak");
  // A protocol prefix is kept, the rest is lower-cased, and no current folder is added.
  EXPECT_EQ(TZipStream::GetCanonicalZipPath("abstract::Game.PAK"), "abstract::game.pak");
  // The two backslashes in "A\\B" collapse into a single slash.
  EXPECT_EQ(TZipStream::GetCanonicalZipPath("http::A\\\\B"), "http::a/b");
}

}  // namespace
}  // namespace gh
