/*
 * Tests the stream layer: typed values written and read little-endian through files and memory,
 * protocol prefixes that wrap a path in big-endian or text encodings, embedded read-only data,
 * refusal of anything but regular files, reported write failures, and descriptors given back.
 * Streams come from ReadStream, WriteStream and OpenStream, which split a "protocol::path" URL and
 * hand it to registered factories, or from TRamStream and TBankStream over memory. Dropping the
 * last reference only queues a stream; tests that check a file's bytes after a stream goes out of
 * scope run GCCollect first so that the stream is destroyed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/bank.h"
#include "platform/file_stream.h"
#include "platform/incbin.h"
#include "platform/mapped_file.h"
#include "platform/memory_stream.h"
#include "platform/page_block.h"
#include "platform/pixmap.h"
#include "platform/stream_factory.h"
#include "platform/stream_wrappers.h"
#include "support/read_watch.h"
#include "support/resource_limit.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

void WriteEveryType(TStream* s) {
  s->WriteByte(0x1FF);  // low 8 bits
  s->WriteShort(-1);
  s->WriteInt(-123456789);
  // -1 shifted left by 40 sets the high 24 bits, so the long needs all 8 bytes.
  s->WriteLong(int64_t(-1) << 40);
  s->WriteFloat(3.25f);
  s->WriteDouble(-1.0e300);
  // WriteLine appends CR LF, so the file ends with "line one\r\nraw", the 13 bytes checked below.
  s->WriteLine("line one");
  s->WriteString("raw");
}

void ReadEveryType(TStream* s) {
  EXPECT_EQ(s->ReadByte(), 0xFF);
  // The short written as -1 reads back as 65535, because ReadShort does not sign-extend.
  EXPECT_EQ(s->ReadShort(), 65535);  // unsigned
  EXPECT_EQ(s->ReadInt(), -123456789);
  EXPECT_EQ(s->ReadLong(), int64_t(-1) << 40);
  EXPECT_EQ(s->ReadFloat(), 3.25f);
  EXPECT_EQ(s->ReadDouble(), -1.0e300);
  EXPECT_EQ(s->ReadLine(), "line one");
  // ReadString takes exactly the count given, with no terminator in the data.
  EXPECT_EQ(s->ReadString(3), "raw");
  EXPECT_EQ(s->Eof(), 1);
}

TEST(Stream, TypedValuesRoundTripLittleEndianThroughFileAndBank) {
  test::TempDir dir;
  std::string path = dir / "values.bin";
  {
    Ref<TStream> out = WriteStream(path);
    ASSERT_TRUE(out);
    WriteEveryType(out.get());
    out->Close();
  }
  std::string bytes = dir.Read("values.bin");
  // Byte 0 is the byte, then FF FF, then the int's little-endian bytes.
  ASSERT_GE(bytes.size(), 7u);
  // One byte FF, the short FF FF, then -123456789 as 0xF8A432EB written lowest byte first: EB 32
  // A4 F8.
  const unsigned char expected[] = {0xFF, 0xFF, 0xFF, 0xEB, 0x32, 0xA4, 0xF8};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
  EXPECT_EQ(bytes.substr(bytes.size() - 13), "line one\r\nraw");

  Ref<TStream> in = ReadStream(path);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->Size(), int64_t(bytes.size()));
  ReadEveryType(in.get());

  Ref<TBankStream> bank = TBankStream::Create(nullptr);
  WriteEveryType(bank.get());
  // The bank stream must produce byte for byte what the file stream wrote.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bank->Bank()->Buf()), size_t(bank->Size())), bytes);
  bank->Seek(0);
  ReadEveryType(bank.get());
}

TEST(Stream, BigEndianWrapperSwapsTypedValuesOnly) {
  test::TempDir dir;
  std::string path = dir / "be.bin";
  {
    Ref<TStream> out = WriteStream("bigendian::" + path);
    ASSERT_TRUE(out);
    out->WriteInt(0x01020304);
    out->WriteShort(0x0506);
    out->WriteFloat(1.5f);
  }
  // Collecting destroys the wrapper stream that went out of scope, so its bytes are in the file
  // before it is read.
  GCCollect();
  std::string bytes = dir.Read("be.bin");
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x01\x02\x03\x04\x05\x06", 6));
  // The protocol name is matched without regard to case.
  Ref<TStream> in = ReadStream("BigEndian::" + path);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->ReadInt(), 0x01020304);
  EXPECT_EQ(in->ReadShort(), 0x0506);
  EXPECT_EQ(in->ReadFloat(), 1.5f);
}

TEST(Stream, ReadLineEndsAtLineFeedZeroOrEndAndDropsCarriageReturns) {
  // Fifteen bytes including a zero byte, which ends a line as a line feed does.
  std::string data("a\r\nb\rc\nd\0e\nlast", 15);
  Ref<TRamStream> s = TRamStream::Create(data.data(), int64_t(data.size()), true, false);
  EXPECT_EQ(s->ReadLine(), "a");
  // A lone carriage return is dropped, not taken as a line end, so "b\rc" reads as "bc".
  EXPECT_EQ(s->ReadLine(), "bc");
  EXPECT_EQ(s->ReadLine(), "d");
  EXPECT_EQ(s->ReadLine(), "e");
  EXPECT_EQ(s->ReadLine(), "last");
  EXPECT_EQ(s->Eof(), 1);
  // Once at the end, ReadLine gives an empty string rather than throwing.
  EXPECT_EQ(s->ReadLine(), "");
}

TEST(Stream, ShortReadsAndWritesRaiseTheStreamErrors) {
  unsigned char data[3] = {1, 2, 3};
  Ref<TRamStream> s = TRamStream::Create(data, 3, true, true);
  try {
    // Only 3 bytes are there, so a 4-byte read throws instead of returning part of the value.
    s->ReadInt();
    FAIL() << "no error";
  } catch (const StreamReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading from stream");
  }
  s->Seek(0);
  EXPECT_EQ(s->ReadShort(), 0x0201);
  // Two bytes of room are not enough for an int; an EngineError reaches script barriers.
  s->Seek(1);
  try {
    // A memory stream over a fixed buffer does not grow, so from position 1 only 2 of the 4 bytes
    // fit and the write throws.
    s->WriteInt(7);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Error writing to stream");
  }
  Ref<TRamStream> readOnly = TRamStream::Create(data, 3, true, false);
  // With the last argument false the stream refuses writes.
  EXPECT_THROW(readOnly->WriteByte(1), StreamWriteError);
}

TEST(Stream, TextWrappersEncodeAndDecodeLines) {
  test::TempDir dir;
  struct Case {
    const char* protocol;
    std::string bytes;  // "é" then CRLF
  } cases[] = {
      {"latin1", std::string("\xE9\r\n")},
      {"utf8", std::string("\xC3\xA9\r\n")},
      {"utf16le", std::string("\xE9\0\r\0\n\0", 6)},
      {"utf16be", std::string("\0\xE9\0\r\0\n", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    std::string path = dir / (std::string(c.protocol) + ".txt");
    {
      Ref<TStream> out = WriteStream(std::string(c.protocol) + "::" + path);
      ASSERT_TRUE(out);
      // The string is one Latin-1 byte, é; each protocol encodes it on writing and decodes it back
      // to that byte on reading.
      out->WriteLine("\xE9");
    }
    GCCollect();
    EXPECT_EQ(dir.Read(std::string(c.protocol) + ".txt"), c.bytes);
    Ref<TStream> in = ReadStream(std::string(c.protocol) + "::" + path);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ReadLine(), "\xE9");
  }
  // A byte-order mark is skipped; characters beyond 8 bits read as "?".
  dir.Write("bom.txt", "\xEF\xBB\xBFok \xE2\x82\xAC\n");
  Ref<TStream> in = ReadStream("utf8::" + (dir / "bom.txt"));
  ASSERT_TRUE(in);
  // The euro sign has no 8-bit value, so it reads as "?".
  EXPECT_EQ(in->ReadLine(), "ok ?");
}

TEST(Stream, IncbinServesRegisteredMemoryReadOnly) {
  static const char data[] = "embedded bytes";
  // sizeof data - 1 leaves out the string's terminating zero.
  RegisterIncbin("Test.Embedded", data, sizeof data - 1);
  // Both the protocol and the registered name are matched without regard to case.
  for (const char* url : {"incbin::Test.Embedded", "INCBIN::test.embedded"}) {
    Ref<TStream> s = ReadStream(url);
    ASSERT_TRUE(s) << url;
    EXPECT_EQ(s->ReadString(s->Size()), "embedded bytes");
  }
  // Embedded data can only be read: asking to write gives null.
  EXPECT_FALSE(WriteStream("incbin::Test.Embedded"));
  EXPECT_FALSE(ReadStream("incbin::missing"));
  EXPECT_EQ(IncbinLen("Test.Embedded"), sizeof data - 1);
  EXPECT_EQ(IncbinPtr("nothing"), nullptr);
}

TEST(Stream, UnknownProtocolsAndMissingFilesGiveNull) {
  test::TempDir dir;
  EXPECT_FALSE(ReadStream("nosuchprotocol::x"));
  EXPECT_FALSE(ReadStream(dir / "missing.txt"));
  EXPECT_FALSE(OpenStream(dir / "missing.txt", true, true));
  // A path that names a folder opens no stream.
  EXPECT_FALSE(ReadStream(dir.path().string()));  // a folder is no file
}

// A pipe nobody writes would keep the open waiting; a device reads without end. What is
// read must be a regular file, by every way a file reaches memory.
TEST(Stream, OnlyRegularFilesOpenForReading) {
  test::TempDir dir;
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    EXPECT_FALSE(ReadStream(path)) << path;
    EXPECT_FALSE(OpenStream(path, true, true)) << path;
    EXPECT_FALSE(ReadStream("littleendian::" + path)) << path;
    MappedFile mapped;
    EXPECT_FALSE(mapped.Open(path)) << path;
    PageBlock block;
    size_t size = 0;
    EXPECT_FALSE(ReadFileIntoBlock(path, block, size)) << path;
    std::string bytes;
    EXPECT_FALSE(LoadStreamBytes(path, bytes)) << path;
  }
  const std::string file = dir.Write("a.txt", "abc");
  Ref<TStream> s = ReadStream(file);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Size(), 3);
}

// A pipe nobody reads would keep the open (or the writes) waiting for ever; a device or
// a folder is no file to save to. Each save is refused at once, on the test's own clock.
TEST(Stream, OnlyRegularFilesOpenForWriting) {
  test::TempDir dir;
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // If a save blocks on the pipe, the limit ends the test after 20 seconds instead of letting it
  // wait for ever.
  test::TimeLimit limit("saving to a pipe nobody reads", std::chrono::seconds(20));
  Ref<TBank> bank = TBank::Create(4);
  Ref<TPixmap> pixmap = CreatePixmap(2, 2, PF_RGBA8888);
  // /dev/full fails every write, /dev/null takes writes without keeping them, and the folder and
  // the pipe are no file, so each save must be refused.
  for (const std::string& path : {pipe, std::string("/dev/full"), std::string("/dev/null"), dir.path().string()}) {
    EXPECT_FALSE(WriteStream(path)) << path;
    EXPECT_FALSE(WriteStream("littleendian::" + path)) << path;
    EXPECT_FALSE(bank->Save(path)) << path;
    EXPECT_EQ(SavePixmapPNG(pixmap.get(), path, 5), 0) << path;
  }
  // A regular file is emptied and written anew.
  const std::string file = dir.Write("a.txt", "old contents");
  Ref<TStream> s = WriteStream(file);
  ASSERT_TRUE(s);
  s->WriteString("new");
  EXPECT_EQ(s->Close(), 0);
  EXPECT_EQ(dir.Read("a.txt"), "new");
}

// Writes that fail (the file size limit reached, its signal ignored) fail the save, the
// bytes buffered until the close among them; the same saves within the limit succeed.
TEST(Stream, SavesWhoseWritesFailReportFailure) {
  test::TempDir dir;
  // Files written while the limit holds may not grow beyond 4096 bytes.
  test::FileSizeLimit limit(4096);
  ASSERT_TRUE(limit.ok());
  for (const int64_t size : {int64_t(64), int64_t(100000)}) {
    // 64 bytes fit under the limit and 100000 do not.
    const bool fits = size < 4096;
    const std::string n = std::to_string(size);
    EXPECT_EQ(TBank::Create(size)->Save(dir / ("bank" + n)), fits) << size;
    Ref<TPixmap> pixmap = CreatePixmap(fits ? 2 : 256, fits ? 2 : 256, PF_RGB888);
    // Varied bytes, so the encoded image is not shrunk below the limit.
    for (int i = 0; i < pixmap->height * pixmap->pitch; ++i) pixmap->pixels[i] = uint8_t(i * 7919 >> 3);
    EXPECT_EQ(SavePixmapPNG(pixmap.get(), dir / ("p" + n + ".png"), 0), fits ? 1 : 0) << size;
    EXPECT_EQ(SavePixmapJPG(pixmap.get(), dir / ("p" + n + ".jpg"), 100), fits ? 1 : 0) << size;
    Ref<TStream> s = WriteStream(dir / ("s" + n));
    ASSERT_TRUE(s);
    s->WriteString(std::string(size_t(size), 'x'));  // held in the stream's buffer
    // Close returns 0 once everything is written and -1 when the buffered bytes cannot be written.
    EXPECT_EQ(s->Close(), fits ? 0 : -1) << size;
  }
}

int OpenDescriptors() {
  // The iterator holds a descriptor of its own while counting, the same one more in each count, so
  // comparing two counts cancels it.
  return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                           std::filesystem::directory_iterator()));
}

// Every way a file reaches memory gives its descriptor back: a leak of one per read
// would make loads fail after about a thousand.
TEST(Stream, RepeatedReadsLeaveNoDescriptorOpen) {
  test::TempDir dir;
  const std::string file = dir.Write("a.bin", std::string(10000, 'a'));
  // Streams collected here close their files before the starting count is taken.
  GCCollect();  // streams of earlier tests close as they are collected
  const int before = OpenDescriptors();
  PageBlock block;
  // 2000 rounds exceed the thousand or so descriptors at which a leak of one per read would make
  // opens fail.
  for (int i = 0; i < 2000; ++i) {
    MappedFile mapped;
    ASSERT_TRUE(mapped.Open(file));
    size_t size = 0;
    ASSERT_TRUE(ReadFileIntoBlock(file, block, size));
    std::string bytes;
    ASSERT_TRUE(LoadStreamBytes(file, bytes));
    Ref<TStream> written = WriteStream(dir / "b.bin");
    ASSERT_TRUE(written);
    written->Close();
  }
  GCCollect();
  EXPECT_EQ(OpenDescriptors(), before);
}

class CountingFactory : public TStreamFactory {
  GH_OBJECT(CountingFactory, TStreamFactory)

public:
  int calls = 0;
  Ref<TStream> CreateStream(const std::string& url, const std::string& protocol, const std::string& path, bool,
                            bool) override {
    // Returning null for any other protocol leaves that URL to the other factories.
    if (protocol != "count?") return nullptr;
    ++calls;
    lastUrl = url;
    lastPath = path;
    return TBankStream::Create(nullptr);
  }
  std::string lastUrl, lastPath;
};

TEST(Stream, FactoriesGetTheLowerCasedProtocolAndTheRest) {
  Ref<CountingFactory> f = New<CountingFactory>();
  RegisterStreamFactory(f);
  // Everything after the first "::" is the path, further "::" included.
  EXPECT_TRUE(ReadStream("Count?::a::b//c"));
  EXPECT_EQ(f->calls, 1);
  // The URL keeps its own case; only the protocol reaches the factory in lower case.
  EXPECT_EQ(f->lastUrl, "Count?::a::b//c");
  EXPECT_EQ(f->lastPath, "a::b//c");
}

TEST(Stream, ReadWriteOpenKeepsBytesAndWriteOnlyTruncates) {
  test::TempDir dir;
  std::string path = dir.Write("rw.bin", "0123456789");
  {
    Ref<TStream> s = OpenStream(path, true, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ReadByte(), '0');
    // Read and write share one position, so the write after reading byte 0 replaces byte 1.
    s->WriteByte('X');  // at position 1, after a read
    s->Seek(8);
    // Writing from position 8 runs past the old end at 10, so the size grows to 12.
    s->WriteString("ABCD");  // past the old end
    s->Seek(2);
    EXPECT_EQ(s->ReadByte(), '2');
    EXPECT_EQ(s->Size(), 12);
  }
  // Collecting destroys the stream so that its writes are in the file before it is read.
  GCCollect();
  EXPECT_EQ(dir.Read("rw.bin"), "0X234567ABCD");
  Ref<TStream> w = WriteStream(path);
  ASSERT_TRUE(w);
  // A write-only open empties the file even when nothing is written.
  w->Close();
  EXPECT_EQ(dir.Read("rw.bin"), "");
}

TEST(Stream, CopyStreamAndSkipBytes) {
  std::string text(100000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  Ref<TRamStream> from = TRamStream::Create(text.data(), int64_t(text.size()), true, false);
  EXPECT_EQ(from->SkipBytes(10), 10);
  Ref<TBankStream> to = TBankStream::Create(nullptr);
  // CopyStream returns the bytes copied: 100000 minus the 10 skipped, that is 99990, copied 4096
  // at a time.
  EXPECT_EQ(CopyStream(from.get(), to.get(), 4096), int64_t(text.size() - 10));
  EXPECT_EQ(std::memcmp(to->Bank()->Buf(), text.data() + 10, text.size() - 10), 0);
  // At the end of the stream there is nothing left to skip, so SkipBytes returns 0.
  EXPECT_EQ(from->SkipBytes(5), 0);
}

TEST(Bank, PeeksPokesResizeAndBounds) {
  Ref<TBank> bank = TBank::Create(8);
  bank->PokeInt(0, -2);
  // Only the low 16 bits are kept: 0x1FFFF is stored as 0xFFFF.
  bank->PokeShort(4, 0x1FFFF);
  bank->PokeByte(6, 300);
  EXPECT_EQ(bank->PeekInt(0), -2);
  EXPECT_EQ(bank->PeekShort(4), 0xFFFF);
  EXPECT_EQ(bank->PeekByte(6), 300 & 255);
  // -2 is FE FF FF FF in memory, lowest byte first.
  EXPECT_EQ(bank->PeekByte(0), 0xFE);  // little-endian
  bank->Resize(20);
  EXPECT_EQ(bank->PeekInt(0), -2);  // content kept
  EXPECT_EQ(bank->PeekLong(8), 0);  // new bytes zero
  bank->PokeDouble(12, 2.5);
  EXPECT_EQ(bank->PeekDouble(12), 2.5);
  bank->PokeFloat(16, -0.5f);
  EXPECT_EQ(bank->PeekFloat(16), -0.5f);
  // An int at 17 would end at byte 21, past the 20-byte bank; -1 and 20 start outside it.
  for (int64_t bad : {int64_t(-1), int64_t(17), int64_t(20)}) {
    EXPECT_THROW(bank->PeekInt(bad), EngineError) << bad;
    EXPECT_THROW(bank->PokeInt(bad, 0), EngineError) << bad;
  }
  unsigned char fixed[4] = {};
  // The static bank writes into the caller's array, shown below by fixed[0] holding the low byte
  // 0x44.
  Ref<TBank> stat = TBank::CreateStatic(fixed, 4);
  stat->PokeInt(0, 0x11223344);
  EXPECT_EQ(fixed[0], 0x44);
  EXPECT_THROW(stat->Resize(5), EngineError);
  // A stream over a fixed bank stops at its end instead of growing it.
  Ref<TBankStream> s = TBankStream::Create(stat);
  s->Seek(2);
  // From position 2 of a 4-byte fixed bank only 2 bytes fit; Write returns how many were written
  // instead of throwing.
  EXPECT_EQ(s->Write("abcd", 4), 2);
}

TEST(Bank, LoadAndSaveThroughStreams) {
  test::TempDir dir;
  std::string path = dir.Write("bank.bin", std::string("\x01\x02\x03\x04\x05", 5));
  Ref<TBank> bank = TBank::Load(path);
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->Size(), 5);
  // Bytes 1 to 4 are 02 03 04 05, read lowest first as 0x05040302.
  EXPECT_EQ(bank->PeekInt(1), 0x05040302);
  EXPECT_TRUE(bank->Save(dir / "copy.bin"));
  EXPECT_EQ(dir.Read("copy.bin"), dir.Read("bank.bin"));
  // A missing file gives a null bank, not an exception.
  EXPECT_FALSE(TBank::Load(dir / "none.bin"));
}

}  // namespace
}  // namespace gh
