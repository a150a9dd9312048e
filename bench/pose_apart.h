// How far two sides' bodies stand apart after the same scene: a benchmark's answer
// check of the work done, body by body.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

// The most, over the bodies compared, of how far a body's centre stands from its twin's
// in height (m) and over the floor (m), of the angle between their up axes (degrees: a
// round body spinning about its axis keeps it), and of the angle of the whole turn from
// one's rotation to the other's (degrees).
struct PoseApart {
  float height = 0, place = 0, tilt = 0, turn = 0;

  // Adds the pair of poses a and b (16 floats each, the engine's matrix layout).
  void Add(const float* a, const float* b) {
    height = std::max(height, std::fabs(a[13] - b[13]));
    place = std::max(place, std::hypot(a[12] - b[12], a[14] - b[14]));
    float trace = 0, up = 0;
    for (int i = 0; i < 3; ++i) {
      up += a[4 + i] * b[4 + i];
      for (int j = 0; j < 3; ++j) trace += a[i * 4 + j] * b[i * 4 + j];
    }
    tilt = std::max(tilt, Degrees(up));
    turn = std::max(turn, Degrees((trace - 1) / 2));
  }
  void Widen(const PoseApart& other) {
    height = std::max(height, other.height);
    place = std::max(place, other.place);
    tilt = std::max(tilt, other.tilt);
    turn = std::max(turn, other.turn);
  }
  bool Within(const PoseApart& tolerance) const {
    return height <= tolerance.height && place <= tolerance.place && tilt <= tolerance.tilt && turn <= tolerance.turn;
  }
  // "up to 0.0123 m in height, 0.0456 m over the floor, tilted 1.2 and turned 3.4 degrees"
  std::string Say() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "up to %.4f m in height, %.4f m over the floor, tilted %.2f and turned %.2f degrees",
                  double(height), double(place), double(tilt), double(turn));
    return text;
  }

private:
  static float Degrees(float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f; }
};

}  // namespace bench
