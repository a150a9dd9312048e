#pragma once
// Whether this run is the short round of `make test` (GH_BENCH_SHORT set): a benchmark
// whose set-up dominates that round may build less then.
namespace bench {
bool ShortRound();
}
