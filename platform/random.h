#pragma once
// The program's one random-number generator, shared by everything that draws random
// numbers (shader uniforms, particles, vegetation placement), so that their order of
// draws decides the values: Park-Miller minimal standard (multiplier 48271, modulus
// 2^31 - 1), seeded with 0x1234 at start.
namespace gh {

// The next state, 1 to 2^31 - 2.
int RndStep();
// A number in [0, 1) made of two steps.
double RndDouble();
// A number in [min, max) (two steps).
double Rnd(double min, double max);
// Restarts the sequence; a seed that is 0 modulo 2^31 - 1 counts as 1.
void SeedRnd(int seed);
int RndSeed();

}  // namespace gh
