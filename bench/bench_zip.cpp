// Reading a 16 MB archive entry through the engine's streams ("zip::" and
// "abstract::", which add the buffered stream and our own CRC check) against minizip
// alone unzipping it into memory; and the cost of backward seeks, which re-read the
// entry from its start.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/abstract_file_system.h"
#include "platform/stream_factory.h"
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

void MinizipUnzipToMemory(benchmark::State& state) {
  Get();  // the archive is made before the timing starts
  std::vector<char> buffer(kEntryBytes);
  for (auto _ : state) {
    unzFile z = unzOpen64(Get().archive.c_str());
    unzLocateFile(z, "Data/Big.bin", 1);
    unzOpenCurrentFile(z);
    // In 64 KB steps, as a reader would.
    int n = 0, got = 0;
    while ((n = unzReadCurrentFile(z, buffer.data() + got, 65536)) > 0) got += n;
    unzCloseCurrentFile(z);
    unzClose(z);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}

void ReadWhole(benchmark::State& state, const std::string& url) {
  std::vector<char> buffer(kEntryBytes);
  for (auto _ : state) {
    gh::Ref<gh::TStream> s = gh::ReadStream(url);
    s->ReadBytes(buffer.data(), s->Size());
    s->Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}

void ZipStreamWholeEntry(benchmark::State& state) { ReadWhole(state, "zip::" + Get().archive + "//data/big.bin"); }
void AbstractStreamWholeEntry(benchmark::State& state) { ReadWhole(state, "abstract::big.bin"); }

// The loaders' pattern: many 4-byte reads through the buffered entry stream.
void ZipStreamIntReads(benchmark::State& state) {
  for (auto _ : state) {
    gh::Ref<gh::TStream> s = gh::ReadStream("zip::" + Get().archive + "//data/big.bin");
    int sum = 0;
    for (int64_t n = s->Size() / 4; n > 0; --n) sum += s->ReadInt();
    s->Close();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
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

void DeflatedBackwardSeeks(benchmark::State& state) { BackwardSeeks(state, "zip::" + Get().archive + "//data/big.bin"); }
void StoredBackwardSeeks(benchmark::State& state) { BackwardSeeks(state, "zip::" + Get().archive + "//stored.bin"); }

BENCHMARK(MinizipUnzipToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(ZipStreamWholeEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(AbstractStreamWholeEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(ZipStreamIntReads)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflatedBackwardSeeks)->Unit(benchmark::kMillisecond);
BENCHMARK(StoredBackwardSeeks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
