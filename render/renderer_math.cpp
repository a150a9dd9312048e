/*
 * Pure helpers for the renderer, with no GL calls. They give a remainder that never goes negative
 * and wrap a time in frames onto a 32-frame loop, yielding the frame, the frame before it and the
 * fraction between them. They also set the caustics and water speeds and build the file names for
 * animation frames and post-filter variants.
 */
#include "render/renderer_math.h"

#include <cmath>

namespace gh {

float Modulate(float a, float b) {
  const float r = std::fmod(a, b);
  // fmod keeps the sign of a, so a negative remainder is moved up by b: fmod(-1, 32) is -1, which
  // becomes 31.
  return r >= 0 ? r : r + b;
}

AnimationStep AnimationStepAt(double t) {
  AnimationStep step;
  if (!std::isfinite(t)) return step;
  // Floor division wraps negative times as well: t = -0.5 gives -0.5 - floor(-0.015625)·32 = 31.5,
  // so frame 31, previous 30 and interpolation 0.5.
  const double wrapped = t - std::floor(t / kAnimationFrames) * kAnimationFrames;
  // Rounding can leave a value just below 0 or at 32: both count as the start of a loop.
  int frame = int(wrapped);
  if (frame < 0 || frame >= kAnimationFrames) frame = 0;
  step.frame = frame;
  // Adding kAnimationFrames before taking the remainder makes frame 0's previous frame 31 rather
  // than -1.
  step.previous = (frame + kAnimationFrames - 1) % kAnimationFrames;
  const double fraction = wrapped - std::floor(wrapped);
  step.interpolation = fraction >= 0 && fraction < 1 ? float(fraction) : 0.0f;
  return step;
}

AnimationStep CausticsStep(float appTime, float waveSpeed) {
  return AnimationStepAt(double(appTime) / 100.0 * double(waveSpeed));
}

AnimationStep WaterStep(float appTime, float waveSpeed) {
  return AnimationStepAt(double(appTime) / 200.0 * double(waveSpeed));
}

namespace {

std::string TwoDigits(int n) {
  std::string text = n < 10 ? "0" : "";
  return text += std::to_string(n);
}

}  // namespace

std::string CausticsFrameFile(int frame) { return "abstract::caustics_0" + TwoDigits(frame) + ".dds"; }

std::string WaterFrameFile(int frame) { return "abstract::water02_" + TwoDigits(frame) + ".dds"; }

std::string PostFilterFragmentFile(int fog, int bloom, int ssao, int caustics, int hdr) {
  std::string name = "abstract::postfilter";
  if (fog) name += "_distancefog";
  if (bloom) name += "_bloom";
  if (ssao) name += "_ssao";
  if (caustics) name += "_caustics";
  if (hdr) name += "_hdr";
  return name + ".frag";
}

}  // namespace gh
