#pragma once
// The tolerances of a step with contacts at the time of impact
// (continuous_dynamics_world.h) in one place, with how they bound one another. Lengths
// are in metres, speeds in metres a second; a "share" is of a body's or part's thinnest
// half thickness (HalfThickness, convex_parts.h).
#include <algorithm>

#include "physics/layer/layer_common.h"

namespace gh::phys {

// ---- Which bodies and pairs are swept (continuous_dynamics_world.cpp) ----

// A body whose points all move less than this in a step (its motion bound) is not moving
// for that step: it needs no contacts at the time of impact, whatever it meets.
constexpr btScalar kLeastMotion = btScalar(0.005);
// The sweep threshold: a pair whose bodies close in on each other by less than this
// share of the thinner one in a step is held by its regular contacts, as Bullet holds
// it; only deeper steps are swept for the time of impact. Lower, a pile's bodies
// pressing into each other are swept every step, to find nothing.
constexpr btScalar kSweepShare = btScalar(0.5);

// ---- Where an impact is (impact_sweep.h) ----

// How deep two parts may overlap before they meet: this share of the thinner one, and
// no more than kMaxOverlap. Regular contacts then still push them apart on the side they
// came from, and a body sliding over a seam meets nothing.
constexpr btScalar kOverlapShare = btScalar(0.25);
constexpr btScalar kMaxOverlap = btScalar(0.02);
// A round part turning fast may bring the points its turn brings down from above the
// other no deeper than this beyond where it lies as the step begins: the regular
// contacts hold only the points they found (a pin's far end swinging down about the rim
// it stands on; impact_sweep.h).
constexpr btScalar kFurtherOverlap = btScalar(0.0025);
// A ball may overlap another, or an edge or a corner, no deeper than this before they
// meet: their normal, from the other's centre, edge or corner to the ball's centre,
// turns as they go deeper.
constexpr btScalar kBallsOverlap = btScalar(0.001);
// A ball that comes that deep at another part meets a face of it where the side facing
// the ball lies within this cosine (15 degrees) of their normal. A ball resting or
// rolling on a surface lies a millimetre or two inside it, and meets the edge of the
// next tile across a seam, or of the flat past a kink, that near the face's normal.
constexpr btScalar kFaceCosine = btScalar(0.966);
// A part that turns fast about where it touches has its core swept instead: a ball about
// its centre of this share of the thinner one, which may not go into the other. (One
// that starts the step deeper than that meets the other at once.)
constexpr btScalar kCoreShare = btScalar(0.5);

// ---- Contacts at the time of impact (impact_contacts.cpp) ----

// A side that lies across the impact's normal at more than this angle's cosine can be
// clipped to; with neither side so, the closest points alone make the contact.
constexpr btScalar kFacingCosine = btScalar(0.5);
// How far a contact at the time of impact may end the step inside what it meets: one
// that ends just touching may be missed by the next step's regular contacts (a box on a
// box finds none until they overlap), and the body would fall into it for a step and be
// pushed back out with speed.
constexpr btScalar kImpactSink = btScalar(0.0005);

// ---- After the solve (contact_restitution.cpp) ----

// Relative normal speeds below this bounce nothing.
constexpr btScalar kRestitutionThreshold = btScalar(1);
// The restitution pass's iterations over its points.
constexpr int kRestitutionIterations = 16;
// A contact at the time of impact belongs to its fast body's first hit when the body
// travels to it no more than this farther than to the earliest.
constexpr btScalar kSameImpact = btScalar(0.0005);
// The position correction's slop: a contact at the time of impact that ends the step
// deeper than this in what it meets is moved back out to half as deep. An impact so
// leaves no deeper overlap than this: in the next step, a pair it stopped dead has that
// much of its overlap made good in place (ContactRestitution::AddSettling).
constexpr btScalar kCorrectionSlop = btScalar(0.005);

// ---- The expressions the step uses ----

// A body's sweep threshold from its thinnest half thickness.
inline btScalar SweepThreshold(btScalar thinnest) { return kSweepShare * thinnest; }
// The thinnest half thickness a sweep threshold was set from.
inline btScalar ThinnestOfThreshold(btScalar threshold) { return threshold / kSweepShare; }
// How deep two parts whose thinnest half thicknesses are these may overlap.
inline btScalar AllowedOverlap(btScalar thinA, btScalar thinB) {
  return std::min(kMaxOverlap, kOverlapShare * std::min(thinA, thinB));
}
// The radius of the core swept for two such parts.
inline btScalar CoreRadius(btScalar thinA, btScalar thinB) { return kCoreShare * std::min(thinA, thinB); }

// ---- How they bound one another ----

static_assert(kOverlapShare < kSweepShare,
              "a swept pair stops at its allowed overlap, shallower than the sweep threshold that an unswept pair "
              "may close in by: the sweep threshold lies above the allowed overlap");
static_assert(kCoreShare < 1 && kOverlapShare + kCoreShare <= 1,
              "the core lies inside its part, and touches only where the part is deeper than the allowed "
              "overlap: it holds parts that the regular sweep let in that deep, never one the sweep would stop");
static_assert(kImpactSink < kBallsOverlap,
              "a ball that an impact left kImpactSink into what it hit is not met again for that overlap");
static_assert(kImpactSink < kCorrectionSlop,
              "a contact at the time of impact that the solver closes to its sink is left where it is by the "
              "position correction");
// At 60 steps a second, the usual rate:
static_assert(btScalar(9.81) / 60 < kRestitutionThreshold,
              "a body resting under gravity, which a step at 60 Hz brings in at 0.16 m/s, bounces nothing");
static_assert(2 * kLeastMotion < kRestitutionThreshold / 60,
              "two bodies that move less than their least motion (a resting pile) close in too slowly to bounce at "
              "60 Hz: their contacts are not looked at");

}  // namespace gh::phys
