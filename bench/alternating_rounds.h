// Engine and baseline timed in turns within one benchmark: each iteration runs both,
// and which goes first alternates, so neither always meets a warm or a cold cache or
// driver state.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// Each iteration's two results (whatever the callables return) go to record(e, b).
template <class Engine, class Baseline, class Record>
void AlternatingRounds(benchmark::State& state, Engine engine, Baseline baseline, Record record) {
  bool engineFirst = true;
  for (auto _ : state) {
    decltype(engine()) e{};
    decltype(baseline()) b{};
    if (engineFirst) {
      e = engine();
      b = baseline();
    } else {
      b = baseline();
      e = engine();
    }
    engineFirst = !engineFirst;
    record(e, b);
  }
}

struct RoundSeconds {
  double engine = 0, baseline = 0;
};

// The common case: both return seconds; the engine's time is the iteration's time.
template <class Engine, class Baseline>
RoundSeconds AlternatingRounds(benchmark::State& state, Engine engine, Baseline baseline) {
  RoundSeconds total;
  AlternatingRounds(state, engine, baseline, [&](double e, double b) {
    total.engine += e;
    total.baseline += b;
    state.SetIterationTime(e);
  });
  return total;
}

}  // namespace bench
