#include "platform/buffered_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/stream_factory.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + i / 251) & 255);
  return s;
}

// An inner stream that records every read and seek it gets.
class SpyStream : public TRamStream {
public:
  explicit SpyStream(std::string bytes) : bytes_(std::move(bytes)) {
    data_ = reinterpret_cast<unsigned char*>(bytes_.data());
    size_ = int64_t(bytes_.size());
    readable_ = true;
  }
  int64_t Read(void* buffer, int64_t count) override {
    reads.push_back({pos_, count});
    return TRamStream::Read(buffer, std::min(count, most));
  }
  int64_t Seek(int64_t position) override {
    seeks.push_back(position);
    return TRamStream::Seek(position);
  }
  struct ReadCall {
    int64_t at, count;
  };
  std::vector<ReadCall> reads;
  std::vector<int64_t> seeks;
  int64_t most = INT64_MAX;  // a read gives at most this many bytes

private:
  std::string bytes_;
};

TEST(BufferedStream, LargeReadsBypassTheBufferAndNoByteIsCopiedTwice) {
  std::string data = Pattern(20000);
  Ref<SpyStream> spy = New<SpyStream>(data);
  Ref<TStream> s = WrapInBufferedStream(Ref<TStream>(spy), 4096);
  std::string out(10000, '\0');
  EXPECT_EQ(s->Read(out.data(), 10000), 10000);
  EXPECT_EQ(out, data.substr(0, 10000));
  ASSERT_EQ(spy->reads.size(), 3u);  // two whole chunks straight through, one refill
  EXPECT_EQ(spy->reads[0].at, 0);
  EXPECT_EQ(spy->reads[1].at, 4096);
  EXPECT_EQ(spy->reads[2].at, 8192);
  EXPECT_EQ(s->Pos(), 10000);
  // The refill holds 8192..12287: small reads up to there need no inner read.
  for (int i = 0; i < 500; ++i) EXPECT_EQ(s->ReadInt(), *reinterpret_cast<const int*>(data.data() + 10000 + 4 * i));
  EXPECT_EQ(spy->reads.size(), 3u);
  EXPECT_EQ(s->ReadString(600), data.substr(12000, 600));  // crosses 12288: one refill
  EXPECT_EQ(spy->reads.size(), 4u);
}

TEST(BufferedStream, SeeksLoadWindowsAroundThePosition) {
  std::string data = Pattern(50000);
  Ref<SpyStream> spy = New<SpyStream>(data);
  Ref<TStream> s = WrapInBufferedStream(Ref<TStream>(spy), 4096);
  // A forward seek before any read: about a third of a buffer before the position.
  EXPECT_EQ(s->Seek(100), 100);
  EXPECT_EQ(s->ReadString(5), data.substr(100, 5));
  s->Seek(30000);
  EXPECT_EQ(spy->seeks.back(), 30000 - 4096 / 3);
  EXPECT_EQ(s->ReadString(8), data.substr(30000, 8));
  size_t reads = spy->reads.size();
  // A backward seek out of the buffer: about two thirds of a buffer before it.
  s->Seek(20000);
  EXPECT_EQ(spy->seeks.back(), 20000 - 2 * (4096 / 3));
  EXPECT_EQ(s->ReadString(8), data.substr(20000, 8));
  // Inside the window: no inner access at all.
  s->Seek(20000 - 2000);
  EXPECT_EQ(s->ReadString(4), data.substr(18000, 4));
  EXPECT_EQ(spy->reads.size(), reads + 1);
  // Reading across the end of the data stops there.
  s->Seek(49998);
  char tail[8];
  EXPECT_EQ(s->Read(tail, 8), 2);
  EXPECT_EQ(s->Eof(), 1);
}

TEST(BufferedStream, ShortInnerReadsNeverGiveBytesFromTheWrongPlace) {
  const std::string data = Pattern(30000);
  // Each step reads where the last one left the reader, or seeks first.
  const struct {
    int64_t seek;  // -1: none
    int64_t count;
  } steps[] = {{5000, 50}, {-1, 3000}, {100, 8},    {-1, 9000}, {20000, 5000},
               {4000, 1},  {-1, 4096}, {29990, 20}, {12345, 12}};
  for (int64_t most : {1, 7, 100, 1000, 4095}) {
    SCOPED_TRACE(most);
    Ref<SpyStream> spy = New<SpyStream>(data);
    spy->most = most;
    Ref<TStream> s = WrapInBufferedStream(Ref<TStream>(spy), 4096);
    for (const auto& step : steps) {
      if (step.seek >= 0) s->Seek(step.seek);
      const int64_t at = s->Pos();
      std::string got(size_t(step.count), '\0');
      int64_t n = 0;
      // A short inner read may give a short read here too, but never nothing before the end.
      while (n < step.count) {
        int64_t k = s->Read(got.data() + n, step.count - n);
        if (k <= 0) break;
        n += k;
      }
      got.resize(size_t(n));
      EXPECT_EQ(got, data.substr(size_t(at), size_t(step.count))) << "at " << at;
      EXPECT_EQ(s->Pos(), at + n);
    }
  }
}

TEST(BufferedStream, WrapsAStreamThatIsNotAtItsStart) {
  std::string data = Pattern(9000);
  Ref<SpyStream> spy = New<SpyStream>(data);
  spy->Seek(5000);
  Ref<TStream> s = WrapInBufferedStream(Ref<TStream>(spy), 1);  // buffer of at least 1024
  EXPECT_EQ(s->Pos(), 5000);
  EXPECT_EQ(s->ReadString(3), data.substr(5000, 3));
  s->Seek(0);
  EXPECT_EQ(s->ReadString(3), data.substr(0, 3));
}

TEST(BufferedStream, IsReadOnlyAndWrapsOnlyOnce) {
  InitBufferedStreamModule();
  test::TempDir dir;
  std::string path = dir.Write("data.bin", "buffered bytes");
  Ref<TStream> s = ReadStream("buf::" + path);
  ASSERT_TRUE(s);
  EXPECT_TRUE(DownCast<TBufferedStream>(s.get()));
  EXPECT_EQ(s->ReadLine(), "buffered bytes");
  EXPECT_EQ(s->Size(), 14);
  try {
    s->WriteByte(1);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.Message(), "Stream is not writeable");
  }
  EXPECT_EQ(WrapInBufferedStream(s, 4096).get(), s.get());
  EXPECT_FALSE(WrapInBufferedStream(Ref<TStream>(), 4096));
  EXPECT_FALSE(OpenStream("buf::" + path, true, true));
  EXPECT_FALSE(ReadStream("buf::" + (dir / "missing")));
}

}  // namespace
}  // namespace gh
