// Fifty more situations a game meets (coins, playing cards, a skateboard, swords and
// arrows against thin walls and hulls, a long bowling lane, spun-up wheels and balls,
// billiards on the cloth, a marble on a track of triangles, players against thin walls
// and falling far out, a car 900 m out, a log lying still, dominoes, elastic floors and
// dead hits, a chain on a thin plate, fast hits with friction), run as a game script in the application
// and as the same scenes in plain Bullet. Each row is judged against what physics says,
// with its tolerance fixed here; Bullet's figure stands beside ours for comparison.
//
// Rows that fail today are listed in kKnownFailing with both figures: the test fails
// when one of them starts passing (take it off the list) or when any other row fails.
#include <cmath>

#include "physics/game_cases_judge.h"

namespace {

using game_cases::Check;
using game_cases::kG;
using game_cases::KnownFailing;
using game_cases::Row;
using game_cases::Sin;

// Rolling balls meeting head-on at 3 m/s with friction 0.04 between them: r dw = mu v / 0.4.
constexpr double kBallGrip = 0.04 * 3 / 0.4;

// Expected values: a body resting on a surface has its lowest point on it; a skateboard
// of 2 kg on four 0.15 kg wheels of 5 cm speeds up at g sin 10 x 2.6 / 2.9; a sphere
// sliding at v with spin w rolls on at (5 v + 2 r w) / 7, and one set down spinning
// rolls off at 2/7 w r, a solid cylinder at w r / 3; rolling down a slope a = 5/7 g sin
// for a ball and 2/3 g sin for a wheel; a rolling ball hitting an equal one head-on
// follows at 2/7 of its speed while the other rolls on at 5/7, less the spin the balls'
// grip on each other (friction 0.2 x 0.2) takes: r dw = mu v / 0.4 from each; a 50 g
// arrow at 70 m/s stopping dead in a loose 5 kg shield moves it at 3.5 / 5.05, and
// elasticity 0 leaves nothing moving apart (1 cm/s allowed); a car at rest sinks
// m g / 4 / k = 0.065 m; a ball sliding through a hit of elasticity 0.5 loses
// mu (1 + e) of its normal speed along the surface.
const Row kRows[] = {
    {"k01", "coin: 2 mm thick, dropped flat from 30 cm onto a table", "centre height at 2 s (m)", Check::Near, 0.001,
     0.0005},
    {"k02", "coin: 2 mm thick, dropped flat from 30 cm onto a table", "deepest into the table (m)", Check::AtMost,
     0.001, 0},
    {"k03", "coin: dropped on its edge at 5 m/s", "deepest into the table (m)", Check::AtMost, 0.001, 0},
    {"k04", "coin: a stack of ten", "top coin's centre at 3 s (m)", Check::Near, 0.019, 0.001},
    {"k05", "coin: a stack of ten 1 cm thick", "top coin's centre at 3 s (m)", Check::Near, 0.095, 0.001},
    {"d01", "card: 1 mm thick, dropped flat from 50 cm", "centre height at 2 s (m)", Check::Near, 0.0005, 0.0005},
    {"d02", "card: thrown at 15 m/s, 20 deg down, spinning 30 rad/s", "deepest into the table (m)", Check::AtMost,
     0.001, 0},
    {"d03", "tile: a stack of ten 2 mm thick", "top tile's centre at 3 s (m)", Check::Near, 0.019, 0.001},
    {"e01", "skateboard: 1.5 cm deck on hinged wheels down 10 deg", "speed at 2 s (m/s)", Check::Near,
     2 * Sin(10) * kG * 2.6 / 2.9, 0.061},
    {"e02", "skateboard: 1.5 cm deck on hinged wheels down 10 deg", "deepest wheel into the ramp (m)", Check::AtMost,
     0.002, 0},
    {"x01", "swords: 1 cm blades spinning at 40, 60, 80 m/s into a 10 cm wall", "swords through", Check::AtMost, 0,
     0},
    {"x02", "swords: 1 cm blades spinning at 40, 60, 80 m/s into a 10 cm wall", "deepest past the wall's face (m)",
     Check::AtMost, 0.02, 0},
    {"y01", "shield: 2 cm hull tipped 20, turned 70 deg; 5 arrows at 70 m/s", "arrows through", Check::AtMost, 0, 0},
    {"y02", "shield: loose 5 kg hull hit square by 50 g at 70 m/s, elasticity 0", "shield speed (m/s)", Check::Near,
     0.05 * 70 / 5.05, 0.035},
    {"y03", "shield: loose 5 kg hull hit square by 50 g at 70 m/s, elasticity 0", "arrow's speed into it after (m/s)",
     Check::Near, 0, 0.01},
    {"l01", "bowling: rolling at 8 m/s down a 3 x 240 m lane", "speed at 20 s / at the start", Check::Near, 1.0,
     0.02},
    {"l02", "bowling: rolling at 8 m/s down a 3 x 240 m lane", "largest height change (m)", Check::AtMost, 0.001, 0},
    {"l04", "bowling: 8 m/s with 20 rad/s backspin, mu 0.1", "speed at 5 s (m/s)", Check::Near,
     (5 * 8.0 - 2 * 0.109 * 20) / 7, 0.1},
    {"a01", "billiards: rolling cue ball at 3 m/s head-on on the cloth", "cue ball speed at 1.5 s (m/s)", Check::Near,
     2.0 / 7 * (3 - kBallGrip), 0.06},
    {"a02", "billiards: rolling cue ball at 3 m/s head-on on the cloth", "object ball speed at 1.5 s (m/s)",
     Check::Near, 5.0 / 7 * 3 - 2.0 / 7 * kBallGrip, 0.06},
    {"a03", "billiards: break at 10 m/s into fifteen on the cloth", "energy at 0.3 s / before", Check::AtMost, 1.0,
     0.01},
    {"u01", "wheel: 0.4 m, spun at 100 rad/s, set on the floor", "speed along the floor at 3 s (m/s)", Check::Near,
     100 * 0.4 / 3, 0.267},
    {"u02", "ball: 0.1 m, spun at 100 rad/s, set on the floor", "forward speed at 2 s (m/s)", Check::Near,
     100 * 0.1 * 2 / 7, 0.057},
    {"u03", "wheel: rolling down 15 deg, mu 1", "speed at 2 s (m/s)", Check::Near, 2 * Sin(15) * kG * 2 / 3, 0.068},
    {"u04", "log: a 10 cm cylinder laid on its side on the floor", "moved in 4 s (m)", Check::AtMost, 0.01, 0},
    {"g01", "marble: rolling at 3 m/s over 1,536 flat triangles", "speed at 3 s / at the start", Check::Near, 1.0,
     0.02},
    {"g02", "marble: rolling at 3 m/s over 1,536 flat triangles", "largest height change (m)", Check::AtMost, 0.001,
     0},
    {"g03", "marble: rolling down a 20 deg track of triangles", "speed at 1 s (m/s)", Check::Near,
     Sin(20) * kG * 5 / 7, 0.048},
    {"q01", "player: spawned 0.3 m into a 10 cm wall, walking into it", "centre at 2 s (m, wall face at 0)",
     Check::Near, -0.4, 0.03},
    {"q02", "player: spawned 0.3 m into a 10 cm wall, walking into it", "furthest in (m, spawned at -0.1)",
     Check::AtMost, -0.1, 0},
    {"q03", "player: drops 200 m onto a 5 cm floor 700 m out, running", "feet at 9 s (m)", Check::Near, 0, 0.02},
    {"q04", "player: drops 200 m onto a 5 cm floor 700 m out, running", "deepest below its top (m)", Check::AtMost,
     0.05, 0},
    {"q05", "player: runs at 8 m/s into the corner of two 2 cm walls", "deepest past either face (m)", Check::Near, 0,
     0.03},
    {"q06", "player: runs at 30 m/s into a 2 cm wall", "centre at 1 s (m, wall face at 5)", Check::Near, 4.6, 0.03},
    {"v01", "car: 900 m out, up to 30 m/s, coasting 5 s over a seam", "speed after / before", Check::Near, 1.0, 0.02},
    {"v02", "car: 900 m out, up to 30 m/s, coasting 5 s over a seam", "largest height change (m)", Check::AtMost,
     0.02, 0},
    {"v03", "car: standing on a 1 cm plate at x -900, z -900", "chassis height at 2 s (m)", Check::Near, 1.1 - 0.065,
     0.01},
    {"o01", "dominoes: twenty 1 cm thick standing alone 4 s", "dominoes down", Check::AtMost, 0, 0},
    {"o02", "dominoes: twenty, the first tipped (worst of 9 nearby pushes)", "dominoes down at 4 s", Check::AtLeast,
     20, 0},
    {"o03", "dominoes: twenty, the first tipped (worst of 9 nearby pushes)", "deepest into the table (m)",
     Check::AtMost, 0.002, 0},
    {"j01", "trampoline: crate of elasticity 0.9 dropped 2 m flat on 1", "bounce height / drop", Check::Near, 0.81,
     0.05},
    {"j04", "dead hit: elasticity 0 ball at 40 m/s square into a 2 cm wall", "speed after (m/s)", Check::AtMost, 0.01,
     0},
    {"z01", "chain: six cylinders on ball joints dropped 2 m onto a 2 cm plate", "deepest into the plate (m)",
     Check::AtMost, 0.01, 0},
    {"z02", "chain: six cylinders on ball joints dropped 2 m onto a 2 cm plate", "resting depth at 4 s (m)",
     Check::AtMost, 0.002, 0},
    {"f01", "hit: ball at 40 m/s, 60 deg off the normal, mu 0.3, e 0.5", "tangential / (mu x normal) impulse",
     Check::AtMost, 1.0, 0.02},
    {"f02", "hit: ball at 40 m/s, 60 deg off the normal, mu 0.3, e 0.5", "speed along the plate after (m/s)",
     Check::Near, 40 * Sin(60) - 0.3 * 1.5 * 20, 0.5},
    {"f03", "hit: crate face-flat at 30 m/s, 45 deg, mu 0.5, e 0", "tangential / (mu x normal) impulse",
     Check::AtMost, 1.0, 0.02},
    {"f04", "hit: crate face-flat at 30 m/s, 45 deg, mu 0.5, e 0", "deepest into the 1 cm plate (m)", Check::AtMost,
     0.005, 0},
    {"i01", "any speed: balls at 100 to 3000 m/s, crates at 500, 2000 onto 1 cm", "bodies through", Check::AtMost, 0,
     0},
    {"h01", "thin hull: 2 cm, made thin along x and turned flat; a crate on it", "crate's lowest point at 3 s (m)",
     Check::Near, 0, 0.001},
    {"h02", "thin hull: 1 cm tipped 10 deg, mu 1; a crate on it", "crate above the surface at 3 s (m)", Check::Near,
     0, 0.001},
    {"h04", "thin hull: 3 cm tipped 45 deg; 5 balls at 120 m/s", "balls through", Check::AtMost, 0, 0},
};

const KnownFailing kKnownFailing[] = {
    // Ten 2 mm tiles stacked touching: with speculative contacts at their corners they
    // no longer fall a step (2.7 mm) into each other at the start, but the pile pass's
    // four sweeps a level leave each upper tile still falling by tenths of a millimetre
    // a step (on a flat face a push at one corner mostly turns the tile about the
    // others), and two tiles that just touch may keep mid-edge points instead of a
    // corner, so a tile tips about a diagonal and the stack creeps apart.
    {"d03", "ours 0.0124, Bullet 0.0073"},
};

TEST(GameCases, FiftyMoreSituationsBesideBullet) {
  GH_REQUIRE_DISPLAY();
  game_cases::JudgeBesideBullet("more_game_cases.lua", kRows, kKnownFailing, RunBulletMoreGameCases());
}

}  // namespace
