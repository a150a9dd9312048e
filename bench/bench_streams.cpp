// Stream reads against raw C reads of the same file: 4-byte typed reads (the pattern
// of the model and texture loaders) and bulk reads. The raw reads use fread_unlocked,
// as the file stream does: a program reading a file from one thread would.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/stream_factory.h"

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

void RawFreadInts(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(TestFile().c_str(), "rb");
    int32_t v, sum = 0;
    while (fread_unlocked(&v, 4, 1, f) == 1) sum += v;
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void StreamReadInts(benchmark::State& state) {
  for (auto _ : state) {
    gh::Ref<gh::TStream> s = gh::ReadStream(TestFile());
    int32_t sum = 0;
    for (int64_t n = s->Size() / 4; n > 0; --n) sum += s->ReadInt();
    s->Close();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void RawFreadBulk(benchmark::State& state) {
  std::vector<unsigned char> buffer(size_t(state.range(0)));
  for (auto _ : state) {
    std::FILE* f = std::fopen(TestFile().c_str(), "rb");
    while (fread_unlocked(buffer.data(), 1, buffer.size(), f) > 0) benchmark::DoNotOptimize(buffer.data());
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void StreamReadBulk(benchmark::State& state) {
  std::vector<unsigned char> buffer(size_t(state.range(0)));
  for (auto _ : state) {
    gh::Ref<gh::TStream> s = gh::ReadStream(TestFile());
    while (s->Read(buffer.data(), int64_t(buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
    s->Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(RawFreadInts)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamReadInts)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFreadBulk)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamReadBulk)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
