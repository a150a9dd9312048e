// Reading a 16 MB archive entry through the engine's streams ("zip::" and
// "abstract::", which add the buffered stream and our own CRC check) against minizip
// alone unzipping it into memory, in alternating rounds (which side goes first
// alternates) whose sums of the entry's words must agree; and the cost of backward
// seeks, which re-read the entry from its start.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "foundation/abstract_file_system.h"
#include "platform/stream_factory.h"
#include "stream_reads.h"
#include "tools/pak_writer.h"

namespace {

constexpr size_t kEntryBytes = 16 << 20;

struct Fixture {
  std::string folder;
  std::string archive;
  Fixture() {
    char name[] = "/tmp/ghzipbenchXXXXXX";
    folder = mkdtemp(name);
    archive = folder + "/bench.pak";
    // Half noise, half text-like bytes: compresses about as well as game data.
    std::string data(kEntryBytes, '\0');
    std::mt19937 random(42);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = (i / 4096) % 2 ? char(random()) : char('a' + (i * 7 + i / 13) % 26);
    std::vector<gh::tools::PakEntry> entries{gh::tools::PakEntry("Data/Big.bin", data)};
    entries.push_back(gh::tools::PakEntry("stored.bin", data, 0));
    gh::tools::WritePak(archive, entries);
    gh::InitAbstractFileSystemModule();
    gh::RegisterAbstractPath(folder);
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

using bench::ReadAnswer;

ReadAnswer SumOf(const std::vector<char>& buffer, int64_t bytes) {
  ReadAnswer r{bytes, 0};
  for (int64_t i = 0; i + 4 <= bytes; i += 4) {
    int32_t v;
    std::memcpy(&v, buffer.data() + i, 4);
    r.sum += v;
  }
  return r;
}

std::string Disagree(const ReadAnswer& engine, const ReadAnswer& minizip) {
  return bench::DisagreeReads("engine", engine, "minizip", minizip);
}

// The baseline: minizip alone unzipping the entry into memory, in 64 KB steps as a
// reader would.
int64_t MinizipUnzipToMemory(std::vector<char>& buffer) {
  unzFile z = unzOpen64(Get().archive.c_str());
  if (!z) return -1;
  int64_t got = 0;
  if (unzLocateFile(z, "Data/Big.bin", 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    int n = 0;
    while (got + 65536 <= int64_t(buffer.size()) && (n = unzReadCurrentFile(z, buffer.data() + got, 65536)) > 0)
      got += n;
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return got;
}

// Each round reads the entry once through the engine and once with minizip alone, in
// alternating order; the sums of both must agree. engineRead either sums as it reads
// (sumsAsItReads) or fills the buffer, which is summed after its timing, as minizip's
// is. Allocations are counted per side.
template <class EngineRead>
void AgainstMinizip(benchmark::State& state, bool sumsAsItReads, EngineRead engineRead) {
  Get();  // the archive is made before the timing starts
  std::vector<char> engineBuffer(kEntryBytes), minizipBuffer(kEntryBytes);
  long long engineAllocations = 0, minizipAllocations = 0;
  auto timed = [](auto read, long long& allocations) {
    bench::Timed<ReadAnswer> r;
    const long long before = bench::g_allocations.load();
    r.seconds = bench::SecondsOf([&] { r.answer = read(); });
    allocations += bench::g_allocations.load() - before;
    return r;
  };
  const bench::RoundSeconds t = bench::AgreeingRounds(
      state,
      [&] {
        bench::Timed<ReadAnswer> r = timed([&] { return engineRead(engineBuffer); }, engineAllocations);
        if (!sumsAsItReads) r.answer = SumOf(engineBuffer, r.answer.bytes);  // untimed
        return r;
      },
      [&] {
        int64_t bytes = 0;
        bench::Timed<ReadAnswer> r = timed(
            [&] {
              return ReadAnswer{bytes = MinizipUnzipToMemory(minizipBuffer), 0};
            },
            minizipAllocations);
        r.answer = SumOf(minizipBuffer, bytes);  // untimed
        return r;
      },
      Disagree);
  bench::ReportPair(state, t, "engine", "minizip", 1, bench::kMilliseconds);
  const double entries = double(state.iterations());
  state.counters["allocs/entry"] = entries > 0 ? double(engineAllocations) / entries : 0;
  state.counters["minizip allocs/entry"] = entries > 0 ? double(minizipAllocations) / entries : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}

std::string ZipUrl() { return "zip::" + Get().archive + "//data/big.bin"; }

// The whole entry in one read through the engine's stream.
void ReadWhole(benchmark::State& state, const std::string& url) {
  AgainstMinizip(state, false, [&](std::vector<char>& buffer) {
    gh::Ref<gh::TStream> s = gh::ReadStream(url);
    const int64_t size = s->Size();
    s->ReadBytes(buffer.data(), size);
    s->Close();
    return ReadAnswer{size, 0};
  });
}

void ZipStreamWholeEntry(benchmark::State& state) { ReadWhole(state, ZipUrl()); }
void AbstractStreamWholeEntry(benchmark::State& state) { ReadWhole(state, "abstract::big.bin"); }

// The loaders' pattern: many 4-byte reads through the buffered entry stream, summed as
// they come.
void ZipStreamIntReads(benchmark::State& state) {
  AgainstMinizip(state, true, [](std::vector<char>&) { return bench::SumIntsThroughStream(ZipUrl()); });
}

// 10 seeks, each backward by a megabyte from near the end: each re-reads the entry.
void BackwardSeeks(benchmark::State& state, const std::string& url) {
  for (auto _ : state) {
    gh::Ref<gh::TStream> s = gh::ReadStream(url);
    for (int i = 0; i < 10; ++i) {
      s->Seek(int64_t(kEntryBytes) - int64_t(i + 1) * (1 << 20));
      benchmark::DoNotOptimize(s->ReadInt());
      s->Seek(int64_t(kEntryBytes) - 4);
    }
    s->Close();
  }
  state.counters["seeks"] = benchmark::Counter(20.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void DeflatedBackwardSeeks(benchmark::State& state) {
  BackwardSeeks(state, "zip::" + Get().archive + "//data/big.bin");
}
void StoredBackwardSeeks(benchmark::State& state) { BackwardSeeks(state, "zip::" + Get().archive + "//stored.bin"); }

BENCHMARK(ZipStreamWholeEntry)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AbstractStreamWholeEntry)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ZipStreamIntReads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DeflatedBackwardSeeks)->Unit(benchmark::kMillisecond);
BENCHMARK(StoredBackwardSeeks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
