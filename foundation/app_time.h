#pragma once
// Application time, the engine's frame clock. UpdateAppTime, called once per frame,
// reads the timer and keeps the time in milliseconds (AppTime), a smoothed speed
// factor that is 1.0 at 60 frames per second (AppSpeed) and the updates per second
// (UPS). A pause does not count as elapsed time.
//
// The clock's origin is the start of the program, and the times kept between updates
// are doubles: a float of milliseconds since boot loses its precision after hours,
// an int overflows after weeks.
#include <cstdint>

#include "platform/object.h"

namespace gh {

class THighResTimer : public Object {
  GH_OBJECT(THighResTimer, Object)

public:
  // Milliseconds since the program started.
  double Time();
  void Start();
  // Milliseconds since Start.
  double Stop();

  int64_t StartTime = 0;
  int64_t StopTime = 0;
};

// Module start-up (once): creates the application timer.
int InitAppTimeModule();

int UpdateAppTime();
float AppTime();
float AppSpeed();
float UPS();
// Sets AppTime and resets AppSpeed to 1; the next update reads the timer again.
int SetAppTime(float time);
int SetAppTime_(float time);
int PauseApp();
int ResumeApp();
// Non-zero while paused.
int AppPaused();
// Limits the elapsed time one update may count to 1000 / rate milliseconds; a rate
// of 0 or less removes the limit.
int SetAppTimeRateLimit(int rate);

// Puts the clock back to its state before the first update (tests).
void ResetAppTimeForTesting();

}  // namespace gh
