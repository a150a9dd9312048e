/* A stand-in for the audio library that has the device functions but none of the
   capture ones, for the binding test. Its device is a marker; it plays nothing. */
#include <stddef.h>

static char device;

void* alcOpenDevice(const char* name) {
  (void)name;
  return &device;
}

char alcCloseDevice(void* d) { return d == &device; }

int alcGetError(void* d) {
  (void)d;
  return 0;
}
