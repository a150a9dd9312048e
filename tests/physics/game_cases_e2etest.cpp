// Fifty situations a game meets (billiards, bowling, a marble run, a car far from the
// origin, ragdoll-like chains, a player dropping from a height, thrown objects, thin
// plates, stacks, near misses), run as a game script in the application and as the same
// scenes in plain Bullet. Each row is judged against what physics says, with its
// tolerance fixed here; Bullet's figure stands beside ours for comparison.
//
// Rows that fail today are listed in kKnownFailing with both figures: the test fails
// when one of them starts passing (take it off the list) or when any other row fails.
#include "physics/game_cases_judge.h"

namespace {

using game_cases::Check;
using game_cases::KnownFailing;
using game_cases::Row;

// Expected values: head-on elastic hit of equal masses hands over all the speed; a
// sliding ball rolls on at 5/7 of its speed, and a spin-free ball leaves a cushion it
// grips at 5/7 of its speed along it; rolling down a slope a = 5/7 g sin; a car at rest
// sinks m g / 4 / k = 0.065 m; a sliding crate a = g (sin - mu cos); a player asked to
// speed up at 100 m/s^2 loses 6^2 / 200 = 0.18 m to reaching 6 m/s.
const Row kRows[] = {
    {"b01", "billiards: cue ball head-on into a ball at 3 m/s, no gravity", "object ball speed (m/s)", Check::Near,
     3.0, 0.15},
    {"b03", "billiards: break into a rack of six at 5 m/s", "momentum after / before", Check::Near, 1.0, 0.02},
    {"b04", "billiards: break into a rack of six at 5 m/s", "kinetic energy after / before", Check::AtMost, 1.0,
     0.01},
    {"b05", "billiards: 45 deg into a frictionless cushion, elasticity 0.8", "normal speed back / in", Check::Near,
     0.8, 0.05},
    {"b07", "billiards: 10 m/s at 45 deg into a cushion, friction 0.25", "tangential / (mu x normal) impulse",
     Check::AtMost, 1.0, 0.02},
    {"b08", "billiards: 10 m/s at 45 deg into a cushion, friction 0.25", "tangential speed after (m/s)", Check::Near,
     7.071 * 5 / 7, 0.35},
    {"b09", "billiards: 2 m/s shot sliding on the cloth, mu 0.2", "speed at 2 s (m/s)", Check::Near, 2.0 * 5 / 7,
     0.05},
    {"b10", "billiards: the same ball rolling on", "speed at 7 s / at 2 s", Check::Near, 1.0, 0.02},
    {"w01", "bowling: 8 m/s down an oiled lane, mu 0.1", "speed at 3 s (m/s)", Check::Near, 8.0 * 5 / 7, 0.15},
    {"w03", "bowling: ten pins standing alone 3 s", "pins down", Check::AtMost, 0, 0},
    {"w04", "bowling: 8 m/s ball 5 cm off the head pin", "pins down after 5 s", Check::AtLeast, 5, 0},
    {"w05", "bowling: ball rolls by a pin 2 cm clear", "pin moved (m)", Check::AtMost, 0.001, 0},
    {"m01", "marble run: rolls down a 30 deg ramp, mu 1", "speed at 0.5 s (m/s)", Check::Near,
     0.5 * 9.81 * 0.5 * 5 / 7, 0.1},
    {"m02", "marble run: rolls down a 30 deg ramp, mu 1", "deepest into the ramp (m)", Check::AtMost, 0.002, 0},
    {"m04", "marble run: 30 cm ball rolling at 10 m/s into a 2 m loop", "highest / top of the loop", Check::AtLeast,
     0.97, 0},
    {"m05", "marble run: 8 marbles into a V trough with a 6 cm slot", "marbles out of the slot", Check::AtLeast, 8,
     0},
    {"m06", "marble run: 5 marbles at 30 m/s onto a 2 mm track", "marbles through", Check::AtMost, 0, 0},
    {"c01", "car: 800 kg on four springs, at the origin", "chassis height at 2 s (m)", Check::Near, 1.1 - 0.065,
     0.01},
    {"c02", "car: the same at x 900, z 900", "chassis height at 2 s (m)", Check::Near, 1.1 - 0.065, 0.01},
    {"c03", "car: 4 x 2000 N for 2 s from z 680", "forward speed (m/s)", Check::Near, 20, 0.5},
    {"c04", "car: then coasts 10 s over seams at z 800 and 900", "speed after / before", Check::Near, 1.0, 0.02},
    {"c05", "car: then coasts 10 s over seams at z 800 and 900", "largest height change (m)", Check::AtMost, 0.02, 0},
    {"c06", "car: 4 x 2000 N for 2 s at x 900, z 680", "forward speed (m/s)", Check::Near, 20, 0.5},
    {"c07", "wheel: a loose 0.4 m wheel rolling at 10 m/s, no drag", "speed at 5 s / at the start", Check::Near, 1.0,
     0.02},
    {"r01", "chain: 5 links on ball joints released level", "widest joint gap at 3 s (m)", Check::AtMost, 0.02, 0},
    {"r02", "chain: 5 links on ball joints released level", "energy gained at 3 s (J)", Check::AtMost, 0.5, 0},
    {"r03", "ragdoll: six parts dropped from 3 m, turning", "deepest into the floor (m)", Check::AtMost, 0.03, 0},
    {"r05", "limb: on a hinge limited to 45 deg, dropped from level", "largest angle below level (deg)", Check::Near,
     45, 3},
    {"p01", "player: controller drops 50 m onto a 1 m floor", "feet at 6 s (m)", Check::Near, 0, 0.02},
    {"p03", "player: drops 200 m onto a 1 m floor", "feet at 9 s (m)", Check::Near, 0, 0.02},
    {"p05", "player: drops 200 m onto a 2 cm plate", "feet at 9 s (m)", Check::Near, 0, 0.02},
    {"p06", "player: drops 200 m onto a 2 cm plate", "deepest below its top (m)", Check::AtMost, 0.05, 0},
    {"p07", "player: drops 500 m (99 m/s) onto a 1 cm plate", "feet at 11 s (m)", Check::Near, 0, 0.02},
    {"p08", "player: drops 100 m onto a 2 cm plate at x 900, z 900", "feet at 6 s (m)", Check::Near, 0, 0.02},
    {"p09", "player: lands, runs 6 m/s for 2 s over a seam", "distance (m)", Check::Near, 12 - 0.18, 0.6},
    {"t01", "thrown: 20 m/s at 45 deg", "range (m)", Check::Near, 400 / 9.81, 0.5},
    {"t02", "thrown: elasticity 0 ball dropped 10 m", "rise after touching (m)", Check::AtMost, 0.005, 0},
    {"t03", "thrown: elasticity 0 crate landing flat at 30 m/s", "rise after touching (m)", Check::AtMost, 0.005, 0},
    {"t04", "thrown: elasticity 1 x 0.8 ball dropped 4.5 m", "bounce height / drop", Check::Near, 0.64, 0.04},
    {"t05", "thrown: elasticity 1 x 1 ball dropped 4.5 m", "highest bounce / drop", Check::AtMost, 1.0, 0.005},
    {"t06", "thrown: 2 m rod spinning 30 rad/s dropped at 5 m/s", "deepest into the floor (m)", Check::AtMost, 0.03,
     0},
    {"h01", "thin plate: 1 m crate from 20 m onto 1 cm", "height at 3 s (m)", Check::Near, 0.5, 0.02},
    {"h02", "thin plate: 10 cm ball at 300 m/s onto 1 cm", "height at 1 s (m)", Check::Near, 0.1, 0.02},
    {"h03", "thin hull: 10 cm ball at 100 m/s onto a 1 cm hull", "height at 1 s (m)", Check::Near, 0.1, 0.02},
    {"h05", "thin plate: 5 balls at 150 m/s into a 2 cm plate at 45 deg", "balls through", Check::AtMost, 0, 0},
    {"s01", "stack: ten 1 m crates", "top crate at 5 s (m)", Check::Near, 9.5, 0.05},
    {"s04", "slope: crate on 20 deg, mu 0.6 > tan 20", "moved in 3 s (m)", Check::AtMost, 0.01, 0},
    {"s05", "slope: crate on 30 deg, mu 0.25", "speed at 1 s (m/s)", Check::Near, 9.81 * (0.5 - 0.25 * 0.8660254),
     0.1},
    {"n02", "near miss: 50 m/s, 1 cm beside a wall", "velocity change (m/s)", Check::AtMost, 0.01, 0},
    {"n03", "near miss: crate spinning by another 5 cm clear", "other crate moved (m)", Check::AtMost, 0.001, 0},
};

const KnownFailing kKnownFailing[] = {
    // None: the fast cushion hit (b08) and the ragdoll landing (r03) hold since the
    // bounce's push comes with its friction. An empty id keeps the list a valid array.
    {"", ""},
};

TEST(GameCases, FiftySituationsBesideBullet) {
  GH_REQUIRE_DISPLAY();
  game_cases::JudgeBesideBullet("game_cases.lua", kRows, kKnownFailing, RunBulletGameCases());
}

}  // namespace
