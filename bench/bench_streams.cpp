// Stream reads against raw C reads of the same file: 4-byte typed reads (the pattern
// of the model and texture loaders) and bulk reads. The raw reads use fread_unlocked,
// as the file stream does: a program reading a file from one thread would. Each round
// reads the file once on each side (which goes first alternates), and both sides must
// read the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "platform/stream_factory.h"
#include "stream_reads.h"

namespace {

constexpr int64_t kFileBytes = 16 << 20;

const std::string& TestFile() {
  static const std::string path = [] {
    char name[] = "/tmp/ghbenchXXXXXX";
    int fd = mkstemp(name);
    std::FILE* f = fdopen(fd, "wb");
    std::vector<unsigned char> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(TestFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

using bench::ReadAnswer;

std::string Disagree(const ReadAnswer& stream, const ReadAnswer& raw) {
  return bench::DisagreeReads("stream", stream, "fread", raw);
}

// One side's read of the whole file, timed, with the allocations it made.
template <class ReadFile>
bench::Timed<ReadAnswer> TimedRead(ReadFile readFile, long long& allocations) {
  bench::Timed<ReadAnswer> r;
  const long long before = bench::g_allocations.load();
  r.seconds = bench::SecondsOf([&] { r.answer = readFile(); });
  allocations += bench::g_allocations.load() - before;
  return r;
}

// Both sides read the whole file once per round, in alternating order.
template <class StreamSide, class RawSide>
void RunPair(benchmark::State& state, StreamSide streamSide, RawSide rawSide) {
  TestFile();
  long long streamAllocations = 0, rawAllocations = 0;
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state, [&] { return TimedRead(streamSide, streamAllocations); },
      [&] { return TimedRead(rawSide, rawAllocations); }, Disagree);
  bench::ReportPair(state, t, "stream", "fread", 1, bench::kMilliseconds);
  const double files = double(state.iterations());
  state.counters["allocs/file"] = files > 0 ? double(streamAllocations) / files : 0;
  state.counters["fread allocs/file"] = files > 0 ? double(rawAllocations) / files : 0;
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// 4-byte reads, as the loaders read their fields: ReadInt against fread_unlocked.
void ReadInts(benchmark::State& state) {
  RunPair(
      state, [] { return bench::SumIntsThroughStream(TestFile()); },
      [] {
        ReadAnswer r;
        std::FILE* f = std::fopen(TestFile().c_str(), "rb");
        int32_t v;
        while (fread_unlocked(&v, 4, 1, f) == 1) {
          r.sum += v;
          r.bytes += 4;
        }
        std::fclose(f);
        return r;
      });
}

int64_t FirstBytes(const std::vector<unsigned char>& buffer) {
  int64_t v;
  std::memcpy(&v, buffer.data(), sizeof v);
  return v;
}

// Bulk reads of the given size into one buffer.
void ReadBulk(benchmark::State& state) {
  std::vector<unsigned char> streamBuffer(size_t(state.range(0))), rawBuffer(size_t(state.range(0)));
  RunPair(
      state,
      [&] {
        ReadAnswer r;
        gh::Ref<gh::TStream> s = gh::ReadStream(TestFile());
        for (int64_t got; (got = s->Read(streamBuffer.data(), int64_t(streamBuffer.size()))) > 0;) {
          benchmark::DoNotOptimize(streamBuffer.data());
          r.bytes += got;
          r.sum += FirstBytes(streamBuffer);
        }
        s->Close();
        return r;
      },
      [&] {
        ReadAnswer r;
        std::FILE* f = std::fopen(TestFile().c_str(), "rb");
        for (size_t got; (got = fread_unlocked(rawBuffer.data(), 1, rawBuffer.size(), f)) > 0;) {
          benchmark::DoNotOptimize(rawBuffer.data());
          r.bytes += int64_t(got);
          r.sum += FirstBytes(rawBuffer);
        }
        std::fclose(f);
        return r;
      });
}

BENCHMARK(ReadInts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBulk)->Arg(4096)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
