#pragma once
// What a side of a stream benchmark read (how many bytes, and a sum of the values it
// met), and the engine's 4-byte typed reads that the loaders make, summed as they come.
#include <cstdint>
#include <string>

#include "platform/stream_factory.h"

namespace bench {

struct ReadAnswer {
  int64_t bytes = 0;
  int64_t sum = 0;
};

// Nothing when both sides read the same, else how they differ.
inline std::string DisagreeReads(const char* engine, const ReadAnswer& e, const char* baseline, const ReadAnswer& b) {
  if (e.bytes == b.bytes && e.sum == b.sum) return {};
  return std::string("the ") + engine + " read " + std::to_string(e.bytes) + " bytes (sum " + std::to_string(e.sum) +
         "), " + baseline + " " + std::to_string(b.bytes) + " (sum " + std::to_string(b.sum) + ")";
}

// ReadInt through the stream at url until its end.
inline ReadAnswer SumIntsThroughStream(const std::string& url) {
  ReadAnswer r;
  gh::Ref<gh::TStream> s = gh::ReadStream(url);
  for (int64_t n = s->Size() / 4; n > 0; --n) {
    r.sum += s->ReadInt();
    r.bytes += 4;
  }
  s->Close();
  return r;
}

}  // namespace bench
