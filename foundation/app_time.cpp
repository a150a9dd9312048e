#include "foundation/app_time.h"

#include <climits>
#include <cmath>

#include "platform/timer.h"

namespace gh {

namespace {

constexpr float kFramePeriod = 16.666666f;  // one frame at 60 per second, in ms
constexpr float kSmoothing = 0.9f;          // weight of the previous speed

struct AppClock {
  Ref<THighResTimer> timer;
  float apptime = 0;
  float appspeed = 1.0f;
  float ups = 0;
  int updateCount = 0;
  float upsStart = 0;
  bool updated = false;  // an update has happened
  double lastTime = 0;   // timer reading of the last update, in ms
  bool paused = false;
  double pauseTime = 0;
  float elapsedLimit = 0;
};

AppClock& appClock() {
  static auto* c = new AppClock();
  return *c;
}

THighResTimer* timer() {
  InitAppTimeModule();
  return appClock().timer.get();
}

}  // namespace

double THighResTimer::Time() { return double(HighResCounter()) * 1000.0 / double(kHighResFrequency); }

void THighResTimer::Start() { StartTime = HighResCounter(); }

double THighResTimer::Stop() {
  StopTime = HighResCounter();
  return double(StopTime - StartTime) * 1000.0 / double(kHighResFrequency);
}

int InitAppTimeModule() {
  if (!appClock().timer) appClock().timer = New<THighResTimer>();
  return 0;
}

int UpdateAppTime() {
  AppClock& c = appClock();
  if (c.paused) return 0;
  double nowMs = timer()->Time();
  float now = float(nowMs);
  if (!c.updated) {
    c.updated = true;
    c.appspeed = 1.0f;
    c.lastTime = nowMs;
    c.apptime = now;
    c.upsStart = now;
  } else {
    // Exact milliseconds: truncating the last time would add the dropped fraction to
    // every frame and settle the speed about 3% high at 60 updates per second.
    float elapsed = float(nowMs - c.lastTime);
    if (c.elapsedLimit > 0 && elapsed > c.elapsedLimit) elapsed = c.elapsedLimit;
    c.appspeed = c.appspeed * kSmoothing + (elapsed / kFramePeriod) * (1.0f - kSmoothing);
    c.apptime = now;
    c.lastTime = nowMs;
  }
  ++c.updateCount;
  if (c.apptime - c.upsStart >= 1000.0f) {
    c.ups = float(c.updateCount) / ((c.apptime - c.upsStart) / 1000.0f);
    c.upsStart = c.apptime;
    c.updateCount = 0;
  }
  return 0;
}

float AppTime() { return appClock().apptime; }
float AppSpeed() { return appClock().appspeed; }
float UPS() { return appClock().ups; }

int SetAppTime(float time) {
  appClock().apptime = time;
  appClock().appspeed = 1.0f;
  return 0;
}

int SetAppTime_(float time) { return SetAppTime(time); }

int PauseApp() {
  AppClock& c = appClock();
  if (c.paused) return 0;
  c.paused = true;
  c.pauseTime = timer()->Time();
  return 0;
}

int ResumeApp() {
  AppClock& c = appClock();
  if (!c.paused) return 0;
  if (c.updated) c.lastTime += timer()->Time() - c.pauseTime;
  c.paused = false;
  c.pauseTime = 0;
  return 0;
}

int AppPaused() {
  AppClock& c = appClock();
  if (!c.paused) return 0;
  // The pause time in whole milliseconds, never 0 while paused (the clock starts at 0).
  if (c.pauseTime >= double(INT_MAX)) return INT_MAX;
  int t = int(c.pauseTime);
  return t > 0 ? t : 1;
}

int SetAppTimeRateLimit(int rate) {
  // Whole milliseconds: rate 60 gives 16. NOLINTNEXTLINE(bugprone-integer-division)
  appClock().elapsedLimit = rate > 0 ? float(1000 / rate) : 0.0f;
  return 0;
}

void ResetAppTimeForTesting() {
  Ref<THighResTimer> keep = appClock().timer;
  appClock() = AppClock();
  appClock().timer = keep;
}

}  // namespace gh
