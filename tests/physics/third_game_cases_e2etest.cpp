// A third fifty situations a game meets (billiard draw, follow and cut shots and a
// cushion, ten pins scattered and a lane of tiles, a marble run's kink, bend and jump, a
// car 1.5 to 2 km out rolling down and held on slopes, jumping and turning, a chain with a
// heavy end, a ragdoll, a pendulum and a plank bridge, a player landing on slopes and thin
// plates, a pyramid and towers, crates at the friction threshold, bodies thrown at each
// other), run as a game script in the application and as the same scenes in plain Bullet.
// Each row is judged against what physics says, with its tolerance fixed here; Bullet's
// figure stands beside ours for comparison.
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
using game_cases::Tan;

// A sliding cue ball whose spin is w r = 6 m/s stops dead on a ball straight ahead and
// rolls off at 2/7 of its spin, less what the balls' grip on each other takes
// (friction 0.2 x 0.2, 3 m/s into it: r dw = mu v / 0.4).
constexpr double kSpinShot = 2.0 / 7 * (6 - 0.04 * 3 / 0.4);
// A 10 cm marble rolled 1.5 m down 20 degrees drops its centre h; rolling on it has
// sqrt(10/7 g h), and the kink onto the flat keeps the angular momentum about the new
// contact point: (5 cos 20 + 2) / 7 of it.
const double kKinkDrop = 1.5 * Sin(20) + 0.05 * Cos(20) - 0.05;
const double kAfterKink = std::sqrt(10.0 / 7 * kG * kKinkDrop) * (5 * Cos(20) + 2) / 7;
// A 1 kg ball of 0.1 m on a 2 m ball joint (I = m L^2 + 2/5 m r^2 about the pivot)
// swung from 60 degrees: T = 4 K(sin 30) sqrt(I / m g L), K(0.5) = 1.685750.
const double kPeriod = 4 * 1.685750 * std::sqrt((4 + 0.4 * 0.01) / (kG * 2));
// Expected values: a ball into a cushion comes back at e of its speed; a 30 degree cut
// without spin parts the balls at 90 degrees; a rolling ball and a rolling car have no
// drag to lose speed to; a car rolling freely speeds up at g sin, and the drive force
// that holds it is m g tan / 4 a tire (the force is scaled by the slope's cosine); it
// turns about a circle of radius sqrt((L / tan d)^2 + (L / 2)^2) through its centre,
// L = 2.8 m, d = 20 degrees; it stands m g / 4 / k = 0.065 m below 1.1; a controller (a
// cylinder of radius 0.4) stands on a slope with its rim, its feet r sin above the surface
// along the normal, and a jump of v rises v^2 / 2 g; a crate slides at g (sin - mu cos),
// a ball too where mu < 2/7 tan; elasticity e parts bodies at e times their closing speed,
// momentum kept; a hit with slip throughout takes a tangential impulse of mu times the
// normal one, against the slip.
const Row kRows[] = {
    {"bi1", "billiards: sliding at 4 m/s square into a cushion of elasticity 0.8", "speed back / in", Check::Near,
     0.8, 0.03},
    {"bi2", "billiards: draw shot, 3 m/s with w r = -6 into a ball ahead", "cue ball speed at 1.5 s (m/s)",
     Check::Near, -kSpinShot, 0.08},
    {"bi3", "billiards: follow shot, 3 m/s with w r = 6 into a ball ahead", "cue ball speed at 1.5 s (m/s)",
     Check::Near, kSpinShot, 0.08},
    {"bi4", "billiards: 30 deg cut at 3 m/s without spin", "angle between the balls' paths (deg)", Check::Near, 90,
     4},
    {"bi5", "billiards: two balls of elasticity 1 laid touching, 3 s", "moved (m)", Check::AtMost, 0.0005, 0},
    {"bo1", "bowling: 7 kg rolling at 8 m/s into ten pins", "most energy in 2 s / before", Check::AtMost, 1.0, 0.01},
    {"bo2", "bowling: 7 kg rolling at 8 m/s into ten pins", "deepest pin into the lane (m)", Check::AtMost, 0.005, 0},
    {"bo3", "bowling: rolling at 8 m/s over 24 tiles of 1 m", "speed at 2.4 s / at the start", Check::Near, 1.0,
     0.02},
    {"mr1", "marble run: 1.5 m down 20 deg onto the flat, mu 0.5", "speed on the flat at 2 s (m/s)", Check::Near,
     kAfterKink, 0.08},
    {"mr2", "marble run: 1.5 m down 20 deg onto the flat, mu 0.5", "hop after the kink (m)", Check::AtMost, 0.002, 0},
    {"mr3", "marble run: 5 m/s into a bend of eight 2 cm boards, 0.6 m arc", "deepest into the boards (m)",
     Check::AtMost, 0.01, 0},
    {"mr4", "marble run: 5 m/s into a bend of eight 2 cm boards, 0.6 m arc", "speed out / in", Check::AtMost, 1.0,
     0.01},
    {"mr5", "marble run: 2 m/s off a table's edge, 0.8 m down", "landed past the edge (m)", Check::Near,
     2 * std::sqrt(1.6 / kG), 0.05},
    {"cr1", "car: rolling freely down 10 deg at x 1500, z -1500", "acceleration from 1 to 3 s (m/s^2)", Check::Near,
     kG* Sin(10), 0.1},
    {"cr2", "car: held on 10 deg by 800 g tan 10 / 4 a tire", "moved from 1 to 4 s (m)", Check::AtMost, 0.05, 0},
    {"cr3", "car: 4 x 2000 N for 2 s at x 2000, z -2080", "forward speed (m/s)", Check::Near, 20, 0.5},
    {"cr4", "car: off a 1 m ledge at 15 m/s at x -1500", "chassis height 5 s on (m)", Check::Near, 1.1 - 0.065, 0.02},
    {"cr5", "car: off a 1 m ledge at 15 m/s at x -1500", "speed 5 s on / before", Check::Near, 1.0, 0.05},
    {"cr6", "car: 5 m/s, both front tires 20 deg left, 1.5 km out", "radius of the turn (m)", Check::Near,
     std::sqrt(2.8 / Tan(20) * 2.8 / Tan(20) + 1.4 * 1.4), 0.8},
    {"rg1", "chain: six 0.2 kg links and a 10 kg ball, released level", "widest joint gap in 3 s (m)", Check::AtMost,
     0.02, 0},
    {"rg2", "chain: six 0.2 kg links and a 10 kg ball, released level", "energy gained at 3 s (J)", Check::AtMost,
     0.5, 0},
    {"rg3", "ragdoll: eleven boxes dropped from 4 m, tumbling", "widest joint gap in 5 s (m)", Check::AtMost, 0.03,
     0},
    {"rg4", "ragdoll: eleven boxes dropped from 4 m, tumbling", "fastest part at 5 s (m/s)", Check::AtMost, 0.05, 0},
    {"rg5", "ragdoll: eleven boxes dropped from 4 m, tumbling", "knee bent past its 45 deg limit (deg)",
     Check::AtMost, 5, 0},
    {"rg6", "pendulum: 1 kg on a 2 m ball joint from 60 deg", "period (s)", Check::Near, kPeriod, 0.03},
    {"rg7", "pendulum: 1 kg on a 2 m ball joint from 60 deg", "swing at 12 to 15 s / at the start", Check::Near, 1.0,
     0.03},
    {"rg8", "bridge: ten 2 kg planks on hinges; a 50 kg crate dropped on it", "widest joint gap in 3 s (m)",
     Check::AtMost, 0.02, 0},
    {"pl1", "player: drops 100 m onto a 30 deg slope", "feet above the surface (m, along its normal)", Check::Near,
     0.4 * Sin(30), 0.03},
    {"pl2", "player: drops 100 m onto a 30 deg slope", "moved standing 2 s (m)", Check::AtMost, 0.05, 0},
    {"pl3", "player: drops 300 m onto a 2 cm plate tipped 20 deg", "deepest rim below its top (m)", Check::AtMost,
     0.05, 0},
    {"pl4", "player: drops 20 m onto a 60 deg slope", "deepest rim below its surface (m)", Check::AtMost, 0.05, 0},
    {"pl5", "player: drops 20 m onto a 60 deg slope", "slid down it from 2.5 to 3 s (m)", Check::AtLeast, 0.5, 0},
    {"pl6", "player: jumps at 5 m/s from the floor", "highest feet (m)", Check::Near, 25 / (2 * kG), 0.05},
    {"pl7", "player: drops 300 m onto a 5 mm plate at x 1500, z 1500", "feet at 10 s (m)", Check::Near, 0, 0.02},
    {"st1", "stack: a pyramid of fifteen 1 m crates", "top crate at 5 s (m)", Check::Near, 4.5, 0.03},
    {"st2", "stack: a pyramid of fifteen 1 m crates", "largest drift of a crate (m)", Check::AtMost, 0.02, 0},
    {"st3", "stack: six crates of 1 and 50 kg in turn, 1 kg at the bottom", "top crate at 5 s (m)", Check::Near, 5.5,
     0.03},
    {"st4", "stack: five 20 kg barrels stood on one another", "top barrel at 5 s (m)", Check::Near, 3.6, 0.03},
    {"st5", "stack: three crates on a 15 deg slope, mu 1", "top crate moved from 0.5 to 4.5 s (m)", Check::AtMost,
     0.02, 0},
    {"sl1", "slope: crate on 25 deg, mu 1.1 tan 25", "moved in 3 s (m)", Check::AtMost, 0.01, 0},
    {"sl2", "slope: crate on 25 deg, mu 0.9 tan 25", "speed at 3 s (m/s)", Check::Near, 3 * kG* Sin(25) * 0.1, 0.1},
    {"sl3", "slope: crate on 25 deg, static 0.6, kinetic 0.3", "moved in 3 s (m)", Check::AtMost, 0.01, 0},
    {"sl4", "slope: the same pushed down at 1 m/s", "speed 2 s on (m/s)", Check::Near,
     1 + 2 * kG*(Sin(25) - 0.3 * Cos(25)), 0.1},
    {"sl5", "slope: ball on 30 deg, mu 0.1 < 2/7 tan 30", "speed at 1 s (m/s)", Check::Near,
     kG*(Sin(30) - 0.1 * Cos(30)), 0.1},
    {"th1", "thrown: 10 kg at 20 m/s into 2 kg at 30 m/s, e 0.5 x 1", "parting / closing speed", Check::Near, 0.5,
     0.03},
    {"th2", "thrown: 10 kg at 20 m/s into 2 kg at 30 m/s, e 0.5 x 1", "momentum after / before", Check::Near, 1.0,
     0.01},
    {"th3", "thrown: 5 cm balls at 200 m/s into crates coming at 50 m/s", "balls through", Check::AtMost, 0, 0},
    {"th4", "thrown: two crates of elasticity 0 at 15 m/s head-on", "speed apart after (m/s)", Check::AtMost, 0.01,
     0},
    {"th5", "thrown: ball at 30 m/s glancing a resting one at 60 deg, touching at a step's end",
     "tangential / (mu x normal) impulse, + against the slip", Check::Near, 1.0, 0.05},
    {"th6", "thrown: the same glance touching halfway through a step", "parting / closing speed along the normal",
     Check::Near, 0.5, 0.05},
};

const KnownFailing kKnownFailing[] = {
    // None: the pins (bo2) land within 5 mm since a fast-turning round part's sweep
    // meets what its turn brings it down onto, and the crates on a slope (st5) hold
    // since friction holds two ways there. An empty id keeps the list a valid array.
    {"", ""},
};

TEST(GameCases, AThirdFiftyBesideBullet) {
  GH_REQUIRE_DISPLAY();
  game_cases::JudgeBesideBullet("third_game_cases.lua", kRows, kKnownFailing, RunBulletThirdGameCases());
}

}  // namespace
