// Engine and baseline timed in turns within one benchmark: each iteration runs both,
// and which goes first alternates, so neither always meets a warm or a cold cache or
// driver state.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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
    if (state.error_occurred()) break;  // a disagreement or a failure ends the run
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

// The seconds some work takes on the steady clock.
template <class Work>
double SecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A side's round: its time and what it found (a sum, a count, a checksum).
template <class Answer>
struct Timed {
  double seconds = 0;
  Answer answer{};
};

// Both sides return Timed answers, and every round's two answers must agree:
// disagree(e, b) says how they differ, or nothing. The first disagreement ends the run
// with that error. The engine's seconds are the iteration's time (manual time).
template <class Engine, class Baseline, class Disagree>
RoundSeconds AgreeingRounds(benchmark::State& state, Engine engine, Baseline baseline, Disagree disagree) {
  RoundSeconds total;
  AlternatingRounds(state, engine, baseline, [&](const auto& e, const auto& b) {
    total.engine += e.seconds;
    total.baseline += b.seconds;
    state.SetIterationTime(e.seconds);
    const std::string why = disagree(e.answer, b.answer);
    if (!why.empty()) state.SkipWithError(("answers differ: " + why).c_str());
  });
  return total;
}

struct TimeUnit {
  const char* name;
  double perSecond;
};
inline constexpr TimeUnit kNanoseconds{"ns", 1e9}, kMicroseconds{"us", 1e6}, kMilliseconds{"ms", 1e3};

// The counters of a pair over the run: each side's time per operation (named after the
// sides) and the ratio of the engine's total time to the baseline's.
inline void ReportPair(benchmark::State& state, const RoundSeconds& t, const char* engine, const char* baseline,
                       double operationsPerIteration = 1, TimeUnit unit = kNanoseconds) {
  const double n = double(state.iterations()) * operationsPerIteration;
  if (n <= 0) return;
  const std::string per = std::string(" ") + unit.name + "/op";
  state.counters[engine + per] = t.engine / n * unit.perSecond;
  state.counters[baseline + per] = t.baseline / n * unit.perSecond;
  state.counters["ratio"] = t.baseline > 0 ? t.engine / t.baseline : 0;
}

// The median of some values (0 for none).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each round's two times, for the figures that bench/README.md records: each side's
// fastest and median round, the ratio of the fastest rounds ("ratio min") and the median
// of the rounds' ratios ("ratio median").
class RoundFigures {
public:
  void Add(double engine, double baseline) {
    engine_.push_back(engine);
    baseline_.push_back(baseline);
    ratios_.push_back(baseline > 0 ? engine / baseline : 0);
  }
  void Report(benchmark::State& state, const char* engine, const char* baseline, double operationsPerRound = 1,
              TimeUnit unit = kMilliseconds) const {
    if (engine_.empty()) return;
    const double scale = unit.perSecond / operationsPerRound;
    const std::string per = std::string(" ") + unit.name;
    const double engineMin = *std::min_element(engine_.begin(), engine_.end());
    const double baselineMin = *std::min_element(baseline_.begin(), baseline_.end());
    state.counters[engine + per + " min"] = engineMin * scale;
    state.counters[engine + per + " median"] = Median(engine_) * scale;
    state.counters[baseline + per + " min"] = baselineMin * scale;
    state.counters[baseline + per + " median"] = Median(baseline_) * scale;
    state.counters["ratio min"] = baselineMin > 0 ? engineMin / baselineMin : 0;
    state.counters["ratio median"] = Median(ratios_);
  }

private:
  std::vector<double> engine_, baseline_, ratios_;
};

}  // namespace bench
