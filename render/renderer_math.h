#pragma once
// What the framework's renderer computes without GL: the post-filter variant's file
// name, the wrapping of animation frames and the names of the animated textures'
// files. The renderer and its tests share them.
#include <string>

namespace gh {

// The floating remainder of a / b brought into 0 to b (b > 0): Modulate(-1, 32) is 31,
// Modulate(33, 32) is 1.
float Modulate(float a, float b);

// One step of a looping animation of kAnimationFrames frames at time t (in frames):
// the frame shown, the one before it and how far t is past the frame's start. Any t,
// negative or not finite included, gives frames in 0 to 31 (not finite: frame 0).
inline constexpr int kAnimationFrames = 32;
struct AnimationStep {
  int frame = 0;
  int previous = kAnimationFrames - 1;
  float interpolation = 0.0f;
};
AnimationStep AnimationStepAt(double t);

// The caustics animate at AppTime / 100 x wave speed (ten frames a second at speed 1),
// the water at AppTime / 200 x wave speed (five a second).
AnimationStep CausticsStep(float appTime, float waveSpeed);
AnimationStep WaterStep(float appTime, float waveSpeed);

// "abstract::caustics_000.dds" to "abstract::caustics_031.dds" and
// "abstract::water02_00.dds" to "abstract::water02_31.dds".
std::string CausticsFrameFile(int frame);
std::string WaterFrameFile(int frame);

// "abstract::postfilter" + "_distancefog", "_bloom", "_ssao", "_caustics" and "_hdr" for
// the switches that are on (non-zero), in this order, + ".frag".
std::string PostFilterFragmentFile(int fog, int bloom, int ssao, int caustics, int hdr);

}  // namespace gh
