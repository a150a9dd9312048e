// A fourth fifty-odd situations a game meets (a ball rolling 30 s, a stun shot, a row of
// touching balls, pins and barrels tipping over, a marble on a moving platform and on
// slopes of many angles, a car 2 km out driving straight and parked across a slope, a
// chain holding a weight, a door, a rod and a conical pendulum, a player landing near its
// slope limit, on a loose crate and on a thin plate far out, towers of very different
// masses, a coin on a tonne, thin plates stacked and leaning, crates and a barrel on
// slopes, bodies of very different masses thrown at each other), run as a game script in
// the application and as the same scenes in plain Bullet. Each row is judged against
// what physics says, with its tolerance fixed here; Bullet's figure stands beside ours.
//
// Rows that fail today are listed in kKnownFailing with both figures: the test fails
// when one of them starts passing (take it off the list) or when any other row fails.
#include <cmath>

#include "physics/game_cases_judge.h"

namespace {

using game_cases::Check;
using game_cases::Cos;
using game_cases::kG;
using game_cases::KnownFailing;
using game_cases::kPi;
using game_cases::Row;
using game_cases::Sin;

// A rod of length L hung at its end: T = 2 pi sqrt(2 L / 3 g), times 1 + a^2 / 16 for a
// swing of a (radians) out.
const double kRodPeriod = 2 * kPi * std::sqrt(2.0 / (3 * kG)) * (1 + (10 * kPi / 180) * (10 * kPi / 180) / 16);
// Expected values: nothing slows a rolling ball; a ball struck square without spin stops
// dead, and the struck one rolls on at 5/7 of its speed once the cloth has turned it; a
// ball set on a surface moving at V rolls with it at 2/7 V; a ball rolls down a slope at
// 5/7 g sin while tan < 7/2 mu, otherwise it slides at g (sin - mu cos); a solid
// cylinder rolls at 2/3 g sin; a crate slides at g (sin - mu cos) and holds above
// mu = tan; four drive forces of 1500 N take 800 kg to 7.5 m/s^2; a chain and a hinge
// hold their pivots; nothing drains a hinge's turning about a vertical axis; a conical
// pendulum at v^2 = g r tan a keeps its cone; a controller stands below its 45 degree
// limit with its rim r sin above the slope and slides down a steeper one; a plate
// leaning at a off upright on a smooth wall stands while the floor's friction reaches tan a / 2;
// elasticity e parts bodies at e times their closing speed, momentum kept, and 0 leaves
// them together.
const Row kRows[] = {
    {"bl1", "billiards: rolling at 1 m/s for 30 s", "speed at 30 s (m/s)", Check::Near, 1.0, 0.03},
    {"bl2", "billiards: rolling at 1 m/s for 30 s", "off its line (m)", Check::AtMost, 0.01, 0},
    {"bl3", "billiards: stun shot, sliding 3 m/s square into a ball", "cue ball speed at 1 s (m/s)", Check::AtMost,
     0.05, 0},
    {"bl4", "billiards: stun shot, sliding 3 m/s square into a ball", "object ball speed at 1 s (m/s)", Check::Near,
     5.0 / 7 * 3, 0.08},
    {"bl5", "billiards: rolling 2 m/s into a row of three touching balls", "last ball's speed / cue's", Check::Near,
     1.0, 0.1},
    {"bw1", "bowling: a pin pushed over at its top at 1.5 m/s", "centre height at 3 s (m)", Check::Near, 0.06, 0.005},
    {"bw2", "bowling: a pin pushed over at its top at 1.5 m/s", "deepest into the lane (m)", Check::AtMost, 0.005, 0},
    {"bw3", "barrel: 20 kg standing, flung over its rim at 4 rad/s", "deepest into the floor (m)", Check::AtMost,
     0.005, 0},
    {"bw4", "barrel: 20 kg standing, flung over its rim at 4 rad/s", "centre height at 4 s (m)", Check::Near, 0.3,
     0.01},
    {"mb1", "marble: set on a 1 t platform gliding at 2 m/s", "marble speed at 1 s (m/s)", Check::Near, 2.0 * 2 / 7,
     0.03},
    {"mb2", "marble: rolling down 5 deg, mu 0.5", "speed at 1 s (m/s)", Check::Near, 5.0 / 7 * kG* Sin(5), 0.03},
    {"mb3", "marble: rolling down 45 deg, mu 0.5", "speed at 0.5 s (m/s)", Check::Near, 0.5 * 5 / 7 * kG* Sin(45),
     0.08},
    {"mb4", "marble: down 70 deg, mu 0.5 < 2/7 tan 70: slides", "speed at 0.5 s (m/s)", Check::Near,
     0.5 * kG*(Sin(70) - 0.5 * Cos(70)), 0.08},
    {"cv1", "car: 4 x 1500 N for 6 s at x 2000, z 1420", "off its line (m)", Check::AtMost, 0.1, 0},
    {"cv2", "car: 4 x 1500 N for 6 s at x 2000, z 1420", "forward speed (m/s)", Check::Near, 6 * 6000 / 800.0, 1},
    {"cv3", "car: parked across a 10 deg side slope at x -2000, z -2000", "moved from 1 to 4 s (m)", Check::AtMost,
     0.05, 0},
    {"jn1", "chain: ten 0.2 kg links hanging, 100 kg hooked on", "widest joint gap in 3 s (m)", Check::AtMost, 0.02,
     0},
    {"jn2", "door: 20 kg on a vertical hinge swung at 2 rad/s, no drag", "turning at 5 s / at the start", Check::Near,
     1.0, 0.02},
    {"jn3", "rod: 1 m on a hinge at its end, 10 deg out", "period (s)", Check::Near, kRodPeriod, 0.03},
    {"jn4", "conical pendulum: 5 kg on a 1 m ball joint at 60 deg", "narrowest cone in 3 s (deg)", Check::Near, 60,
     2},
    {"jn5", "conical pendulum: 5 kg on a 1 m ball joint at 60 deg", "widest cone in 3 s (deg)", Check::Near, 60, 2},
    {"jn6", "limb chain: six boxes on hinges of alternating axes, dropped 3 m", "widest joint gap in 5 s (m)",
     Check::AtMost, 0.02, 0},
    {"jn7", "limb chain: six boxes on hinges of alternating axes, dropped 3 m", "fastest part at 5 s (m/s)",
     Check::AtMost, 0.05, 0},
    {"pc1", "player: drops 60 m onto a 40 deg slope", "moved standing 2 s (m)", Check::AtMost, 0.05, 0},
    {"pc2", "player: drops 60 m onto a 40 deg slope", "rim below the surface (m)", Check::Near, 0, 0.03},
    {"pc3", "player: drops 60 m onto a 50 deg slope", "slid down it from 4.5 to 5 s (m)", Check::AtLeast, 0.3, 0},
    {"pc4", "player: drops 150 m onto a loose 1 t crate 1 m tall", "feet at 7 s (m)", Check::Near, 1.0, 0.03},
    {"pc6", "player: stands 20 s on a 1 cm plate", "moved (m)", Check::AtMost, 0.01, 0},
    {"pc5", "player: runs at 10 m/s off 30 m onto a 2 cm plate 2 km out", "lowest feet after (m)", Check::AtLeast, 0,
     0.02},
    {"sk1", "coin: 7 g, 2 mm thick on a 1 t crate, 10 s", "coin centre (m)", Check::Near, 1.001, 0.0015},
    {"sk2", "tower: six 1 m crates, 0.1 kg at the bottom to 100 kg on top", "top crate at 5 s (m)", Check::Near, 5.5,
     0.03},
    {"sk3", "plates: ten 2 cm plates of 1 m stacked, 20 s", "top plate at 20 s (m)", Check::Near, 0.19, 0.005},
    {"sk4", "plates: ten 2 cm plates of 1 m stacked, 20 s", "top plate's drift (m)", Check::AtMost, 0.01, 0},
    {"sk5", "leaning: 5 mm plate at 30 deg on a smooth wall, floor mu 0.4", "sank in 5 s (m)", Check::AtMost, 0.005,
     0},
    {"sk6", "leaning: 5 mm plate at 30 deg on a smooth wall, floor mu 0.2", "sank in 5 s (m)", Check::AtLeast, 0.1,
     0},
    {"sp1", "slope: crate on 10 deg, mu 0.9 tan 10", "speed at 3 s (m/s)", Check::Near, 3 * kG* Sin(10) * 0.1, 0.05},
    {"sp5", "slope: crate on 10 deg, mu 1.1 tan 10", "moved in 3 s (m)", Check::AtMost, 0.01, 0},
    {"sp2", "slope: crate on 40 deg, mu 1.05 tan 40", "moved in 3 s (m)", Check::AtMost, 0.01, 0},
    {"sp3", "slope: crate on 40 deg, mu 0.9 tan 40", "speed at 1 s (m/s)", Check::Near, kG* Sin(40) * 0.1, 0.05},
    {"sp4", "slope: barrel on its side rolling down 20 deg", "speed at 1 s (m/s)", Check::Near, 2.0 / 3 * kG* Sin(20),
     0.08},
    {"hx1", "thrown: 0.1 kg at 50 m/s into a free 100 kg crate, e 0.5 x 1", "parting / closing speed", Check::Near,
     0.5, 0.03},
    {"hx2", "thrown: 0.1 kg at 50 m/s into a free 100 kg crate, e 0.5 x 1", "momentum after / before", Check::Near,
     1.0, 0.01},
    {"hx3", "thrown: 1 t crate at 10 m/s into a 1 kg crate, e 0", "small crate's speed (m/s)", Check::Near,
     10 * 1000 / 1001.0, 0.1},
    {"hx4", "thrown: balls of e 0 glancing at 45 deg, 20 m/s", "parting speed along the normal / 20", Check::Near, 0,
     0.02},
    {"hx7", "thrown: 1 kg at 30 m/s glancing a free crate spinning 10 rad/s, e 1", "most energy / before",
     Check::AtMost, 1.0, 0.01},
    {"hx5", "thrown: crate of e 0 spinning 20 rad/s upright, landing flat at 15 m/s", "deepest into the floor (m)",
     Check::AtMost, 0.01, 0},
    {"hx6", "thrown: crate of e 0 spinning 20 rad/s upright, landing flat at 15 m/s", "highest after touching (m)",
     Check::AtMost, 0.01, 0},
    {"tn1", "thin: 2 cm plate edge first at 20 m/s onto a 2 cm plate", "deepest below its top (m)", Check::AtMost,
     0.01, 0},
    {"tn3", "domino: 5 x 2.5 x 0.8 cm tipped over", "centre height at 3 s (m)", Check::Near, 0.004, 0.001},
    {"tn4", "domino: 5 x 2.5 x 0.8 cm tipped over", "deepest into the floor (m)", Check::AtMost, 0.002, 0},
    {"tn2", "thin: 1 mm card skimmed at 10 m/s, spinning 30 rad/s", "deepest into the floor (m)", Check::AtMost,
     0.002, 0},
};

const KnownFailing kKnownFailing[] = {
    // Within half a second the 0.1 kg crate at the bottom sinks 5 cm into the floor and
    // the tower falls apart; every crate ends on the floor (Bullet the same).
    {"sk2", "ours 0.5, Bullet 0.5"},
    // The top plate of the stack creeps 5 cm sideways over 20 s (Bullet the same).
    {"sk4", "ours 0.0529, Bullet 0.0482"},
};

TEST(GameCases, AFourthSetBesideBullet) {
  GH_REQUIRE_DISPLAY();
  game_cases::JudgeBesideBullet("fourth_game_cases.lua", kRows, kKnownFailing, RunBulletFourthGameCases());
}

}  // namespace
