// Passing bodies: a ball of radius 0.1 or a 0.2 m cube, without gravity or drag, sent
// at 5 to 200 m/s over the top, beside a side face or diagonally past a vertical edge
// of a static 1 m box, a static plate 2 cm thick or a 1 kg crate resting on a floor,
// 2 to 30 cm clear of it; two balls passing each other; a ball through a slot. What a
// body keeps 2 cm or more away from is not touched: its velocity and its turning change
// by less than 0.05 (m/s, rad/s), and the crate stays where it was, on our side and in
// raw Bullet, without and with its continuous collision. The same paths 5 or 10 cm into
// the target hit it, on our side and in Bullet's swept one. The table shows the
// velocity changes of all three.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physics/body.h"
#include "physics/body_commands.h"
#include "scene/world_commands.h"
#include "tests/physics/bullet_reference.h"
#include "tests/physics/fast_bodies_fixture.h"

namespace gh::test {
namespace {

constexpr float kSpeeds[] = {5, 10, 20, 50, 100, 200};
// Below 0 the path hits: 10 cm into the target, so that even the cube's edge passing the
// target's edge is a hit for Bullet's swept ball.
constexpr float kClearances[] = {-0.1f, 0.02f, 0.05f, 0.1f, 0.2f, 0.3f};
constexpr float kRadius = 0.1f;  // of the ball, and half the cube's side
constexpr float kCell = 30;      // between the places of the cases
constexpr int kSettle = 30;      // steps in which the crates settle before anything passes
constexpr int kSteps = 60;       // the slowest passer goes 5 m
constexpr float kUntouched = 0.05f, kKnocked = 0.005f;

enum class Form { kBall, kCube };

// A box that is passed: static, or resting when it has mass.
struct Solid {
  btVector3 half, at;
  float mass = 0;
};

// A body sent past the solids: from `start` at `velocity`, nearest to them with its
// centre at `nearest`; taken out once it is kAfter beyond that point along its way, or
// farther from it than where it started.
struct Passer {
  Form form;
  btVector3 start, velocity, nearest;
};
constexpr float kAfter = 1.5f;

struct Case {
  std::string row;
  float clearance;  // between the surfaces at the nearest point; below 0 the path hits
  std::vector<Solid> solids;
  std::vector<Passer> passers;
};

struct Outcome {
  float dv = 0;     // the largest change of a passer's velocity
  float dw = 0;     // the largest turning a passer took
  float moved = 0;  // the farthest a resting solid went from where it settled
};

// A passer at `speed` along the unit direction `way`, nearest at `nearest`, starting
// far enough out that its first steps do not reach anything.
Passer Pass(Form form, float speed, const btVector3& way, const btVector3& nearest) {
  const float before = 1.5f + 2 * speed / 60;
  return {form, nearest - way * before, way * speed, nearest};
}

// ---- The sides ---------------------------------------------------------------------

class Side {
public:
  virtual ~Side() = default;
  virtual void AddSolid(const Solid& s, const btVector3& origin) = 0;
  virtual void AddPasser(const Passer& p, const btVector3& origin) = 0;
  virtual void Step() = 0;
  // Of solid or passer i, in the order they were added.
  virtual btVector3 SolidAt(size_t i) = 0;
  virtual btVector3 PasserAt(size_t i) = 0;
  virtual btVector3 Velocity(size_t i) = 0;
  virtual btVector3 Turning(size_t i) = 0;
  virtual void Remove(size_t i) = 0;
  virtual void RemoveSolid(size_t i) = 0;
};

class Ours : public Side {
public:
  void AddSolid(const Solid& s, const btVector3& origin) override {
    Ref<TBody> b = CreateBodyBox(2 * s.half.x(), 2 * s.half.y(), 2 * s.half.z(), nullptr);
    b->collisiontype = 1;
    const btVector3 at = origin + s.at;
    b->SetPositionf(at.x(), at.y(), at.z(), 1);
    if (s.mass > 0) b->SetMass(s.mass);
    solids_.push_back(b);
  }
  void AddPasser(const Passer& p, const btVector3& origin) override {
    Ref<TBody> b = p.form == Form::kBall ? CreateBodySphere(kRadius, nullptr)
                                         : CreateBodyBox(2 * kRadius, 2 * kRadius, 2 * kRadius, nullptr);
    b->collisiontype = 1;
    b->SetMass(1);
    Drifting(b.get());
    const btVector3 at = origin + p.start;
    b->SetPositionf(at.x(), at.y(), at.z(), 1);
    const float v[3] = {p.velocity.x(), p.velocity.y(), p.velocity.z()};
    b->SetVelocity(v, 1);
    passers_.push_back(b);
  }
  void Step() override { UpdateWorld(1); }
  btVector3 SolidAt(size_t i) override { return Vector(solids_[i]->WorldPosition()); }
  btVector3 PasserAt(size_t i) override { return Vector(passers_[i]->WorldPosition()); }
  btVector3 Velocity(size_t i) override { return VelocityOf(passers_[i].get()); }
  btVector3 Turning(size_t i) override { return TurningOf(passers_[i].get()); }
  void Remove(size_t i) override { passers_[i]->Free(); }
  void RemoveSolid(size_t i) override { solids_[i]->Free(); }

private:
  std::vector<Ref<TBody>> solids_, passers_;
};

class Bullet : public Side {
public:
  explicit Bullet(bool swept) : swept_(swept) {
    ball_ = bullet_.Keep(std::make_unique<btSphereShape>(kRadius));
    cube_ = bullet_.Keep(std::make_unique<btBoxShape>(btVector3(kRadius, kRadius, kRadius)));
  }
  void AddSolid(const Solid& s, const btVector3& origin) override {
    solids_.push_back(bullet_.Add(bullet_.Keep(std::make_unique<btBoxShape>(s.half)), s.mass, origin + s.at));
  }
  void AddPasser(const Passer& p, const btVector3& origin) override {
    btRigidBody* b = bullet_.Add(p.form == Form::kBall ? ball_ : cube_, 1, origin + p.start);
    Drifting(b);
    b->setLinearVelocity(p.velocity);
    if (swept_) SweptInBullet(b, kRadius);
    passers_.push_back(b);
  }
  void Step() override { bullet_.Step(); }
  btVector3 SolidAt(size_t i) override { return solids_[i]->getWorldTransform().getOrigin(); }
  btVector3 PasserAt(size_t i) override { return passers_[i]->getWorldTransform().getOrigin(); }
  btVector3 Velocity(size_t i) override { return passers_[i]->getLinearVelocity(); }
  btVector3 Turning(size_t i) override { return passers_[i]->getAngularVelocity(); }
  void Remove(size_t i) override { bullet_.Remove(passers_[i]); }
  void RemoveSolid(size_t i) override { bullet_.Remove(solids_[i]); }

private:
  bool swept_;
  BulletWorld bullet_;
  btCollisionShape* ball_;
  btCollisionShape* cube_;
  std::vector<btRigidBody*> solids_, passers_;
};

// Runs every case on one side, each at a place of its own.
std::vector<Outcome> RunCases(Side& side, const std::vector<Case>& cases) {
  const int columns = int(std::ceil(std::sqrt(double(cases.size()))));
  std::vector<btVector3> origins;
  struct Resting {
    size_t c, solid;
    btVector3 settled;
    bool out = false;
  };
  std::vector<Resting> resting;
  size_t solids = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    origins.emplace_back(float(int(c) % columns) * kCell, 0, float(int(c) / columns) * kCell);
    for (const Solid& s : cases[c].solids) {
      side.AddSolid(s, origins[c]);
      if (s.mass > 0) resting.push_back({c, solids, {}});
      ++solids;
    }
  }
  if (!resting.empty())
    for (int i = 0; i < kSettle; ++i) side.Step();
  for (Resting& r : resting) r.settled = side.SolidAt(r.solid);
  struct Flight {
    size_t c;
    Passer p;
    bool out = false;
  };
  std::vector<Flight> flights;
  for (size_t c = 0; c < cases.size(); ++c)
    for (const Passer& p : cases[c].passers) {
      side.AddPasser(p, origins[c]);
      flights.push_back({c, p});
    }
  std::vector<Outcome> out(cases.size());
  for (int step = 0; step < kSteps; ++step) {
    side.Step();
    for (size_t i = 0; i < flights.size(); ++i) {
      Flight& f = flights[i];
      if (f.out) continue;
      Outcome& o = out[f.c];
      o.dv = std::max(o.dv, (side.Velocity(i) - f.p.velocity).length());
      o.dw = std::max(o.dw, side.Turning(i).length());
      const btVector3 from = side.PasserAt(i) - origins[f.c] - f.p.nearest;
      if (from.dot(f.p.velocity.normalized()) > kAfter || from.length() > (f.p.start - f.p.nearest).length()) {
        side.Remove(i);
        f.out = true;
      }
    }
    for (Resting& r : resting) {
      if (r.out) continue;
      out[r.c].moved = std::max(out[r.c].moved, (side.SolidAt(r.solid) - r.settled).length());
      // Knocked far: taken out before it reaches another case.
      if (out[r.c].moved > 5) {
        side.RemoveSolid(r.solid);
        r.out = true;
      }
    }
  }
  return out;
}

// ---- The table ---------------------------------------------------------------------

std::string Figure(float v) {
  char s[16];
  std::snprintf(s, sizeof s, v < 0.005f ? "0" : v < 9.995f ? "%.2f" : "%.0f", double(v));
  return s;
}

class PassingBodies : public FastBodiesTest {
protected:
  // Runs the cases on the three sides and checks them: at 2 cm or more, ours untouched
  // (and the resting solids still); below 0, ours and Bullet's swept ones hit.
  static void Check(const char* title, const std::vector<Case>& cases) {
    std::vector<Outcome> ours, bullet, swept;
    {
      Ours side;
      ours = RunCases(side, cases);
    }
    {
      Bullet side(false);
      bullet = RunCases(side, cases);
    }
    {
      Bullet side(true);
      swept = RunCases(side, cases);
    }
    // Rows as they come; columns by clearance.
    std::vector<std::string> rows;
    std::vector<float> columns;
    std::map<std::pair<std::string, float>, size_t> cell;
    for (size_t i = 0; i < cases.size(); ++i) {
      if (std::find(rows.begin(), rows.end(), cases[i].row) == rows.end()) rows.push_back(cases[i].row);
      if (std::find(columns.begin(), columns.end(), cases[i].clearance) == columns.end())
        columns.push_back(cases[i].clearance);
      cell[{cases[i].row, cases[i].clearance}] = i;
    }
    std::printf("%s: velocity change (m/s) ours/Bullet/Bullet swept [knocked (cm) ours/Bullet/swept]\n%-28s", title,
                "clearance (cm)");
    for (float c : columns) std::printf(" %17.0f", double(c * 100));
    std::printf("\n");
    for (const std::string& row : rows) {
      std::string line, knocked;
      for (float c : columns) {
        auto at = cell.find({row, c});
        if (at == cell.end()) {
          line += std::string(18, ' ');
          continue;
        }
        const size_t i = at->second;
        char s[40];
        std::snprintf(s, sizeof s, " %17s",
                      (Figure(std::max(ours[i].dv, ours[i].dw)) + "/" + Figure(std::max(bullet[i].dv, bullet[i].dw)) +
                       "/" + Figure(std::max(swept[i].dv, swept[i].dw)))
                          .c_str());
        line += s;
        std::snprintf(s, sizeof s, " %17s",
                      (Figure(ours[i].moved * 100) + "/" + Figure(bullet[i].moved * 100) + "/" +
                       Figure(swept[i].moved * 100))
                          .c_str());
        knocked += s;
      }
      std::printf("%-28s%s\n", row.c_str(), line.c_str());
      const std::vector<Solid>& solids = cases[cell.lower_bound({row, -1})->second].solids;
      if (std::any_of(solids.begin(), solids.end(), [](const Solid& s) { return s.mass > 0; }))
        std::printf("%-28s%s\n", "  knocked", knocked.c_str());
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& k = cases[i];
      SCOPED_TRACE(k.row + ", clearance " + std::to_string(k.clearance));
      if (k.clearance >= 0.02f) {
        EXPECT_LT(ours[i].dv, kUntouched);
        EXPECT_LT(ours[i].dw, kUntouched);
        EXPECT_LT(ours[i].moved, kKnocked);
        // Bullet's too: else the case does not pass by.
        for (const Outcome* o : {&bullet[i], &swept[i]})
          EXPECT_TRUE(o->dv < kUntouched && o->dw < kUntouched && o->moved < kKnocked) << "touched in Bullet";
      } else {
        // A hit, if only a glancing one, changes the velocity by a tenth of the speed, or
        // knocks the crate away.
        const float speed = k.passers[0].velocity.length();
        auto hit = [speed](const Outcome& o) { return o.dv > 0.1f * speed || o.moved > 0.1f; };
        EXPECT_TRUE(hit(ours[i])) << "ours passed through";
        EXPECT_TRUE(hit(swept[i])) << "Bullet's passed through";
      }
    }
  }

  // A ball and a cube over the top, beside a side face and diagonally past a vertical
  // edge of a box of the given half sizes centred at `at`, at every speed and clearance.
  static std::vector<Case> Around(const char* name, const Solid& target) {
    std::vector<Case> cases;
    const btVector3 h = target.half, c = target.at;
    const float s = std::sqrt(0.5f);
    for (Form form : {Form::kBall, Form::kCube})
      for (int path = 0; path < 3; ++path)
        for (float speed : kSpeeds)
          for (float clearance : kClearances) {
            const char* paths[] = {"over", "beside", "past edge"};
            Case k{std::string(name) + (form == Form::kBall ? ", ball " : ", cube ") + paths[path] + " " +
                       std::to_string(int(speed)),
                   clearance,
                   {target},
                   {}};
            // How far the passer's centre is from its nearest point to the target: its
            // radius, or for the cube its half side, or toward a vertical edge the
            // reach of its own vertical edge.
            const float reach = form == Form::kBall || path < 2 ? kRadius : kRadius * 2 * s;
            if (path == 0) {
              k.passers.push_back(Pass(form, speed, {1, 0, 0}, c + btVector3(0, h.y() + clearance + reach, 0)));
            } else if (path == 1) {
              k.passers.push_back(Pass(form, speed, {1, 0, 0}, c + btVector3(0, 0, h.z() + clearance + reach)));
            } else {
              const btVector3 edge = c + btVector3(h.x(), 0, h.z());
              k.passers.push_back(Pass(form, speed, {s, 0, -s}, edge + btVector3(s, 0, s) * (clearance + reach)));
            }
            cases.push_back(k);
          }
    return cases;
  }
};

TEST_F(PassingBodies, AStaticBox) { Check("1 m static box", Around("box", {{0.5f, 0.5f, 0.5f}, {0, 2, 0}})); }

TEST_F(PassingBodies, AStaticPlate) { Check("2 cm static plate", Around("plate", {{0.5f, 0.01f, 0.5f}, {0, 2, 0}})); }

TEST_F(PassingBodies, ACrateRestingOnAFloor) {
  std::vector<Case> cases = Around("crate", {{0.5f, 0.5f, 0.5f}, {0, 0.5f, 0}, 1});
  // Each under a floor of its own: what passes beside the crate stays 0.4 m above it.
  for (Case& k : cases) k.solids.push_back({{4, 0.5f, 4}, {0, -0.5f, 0}});
  Check("1 kg crate on a floor", cases);
}

TEST_F(PassingBodies, TwoBallsPassingEachOther) {
  std::vector<Case> cases;
  for (float speed : {10.0f, 50.0f})
    for (float gap : {-0.05f, 0.02f, 0.05f, 0.1f}) {
      // Along x in opposite directions, their paths 2 r + gap apart in z.
      const float z = (2 * kRadius + gap) / 2;
      cases.push_back({"two balls +-" + std::to_string(int(speed)),
                       gap,
                       {},
                       {Pass(Form::kBall, speed, {1, 0, 0}, {0, 2, z}),
                        Pass(Form::kBall, speed, {-1, 0, 0}, {0, 2, -z})}});
    }
  Check("two balls", cases);
}

TEST_F(PassingBodies, ABallThroughASlot) {
  // Two 1 m boxes side by side, a slot between them; the ball along its middle or 2 cm
  // from one side; a slot narrower than the ball is hit.
  struct Slot {
    const char* row;
    float width, offset, clearance;
  };
  std::vector<Case> cases;
  for (const Slot& slot :
       {Slot{"slot 0.3, middle", 0.3f, 0, 0.05f}, Slot{"slot 0.3, 2 cm off one side", 0.3f, 0.03f, 0.02f},
        Slot{"slot 0.1", 0.1f, 0, -0.05f}})
    for (float speed : kSpeeds) {
      const float side = slot.width / 2 + 0.5f;
      cases.push_back({std::string(slot.row) + " " + std::to_string(int(speed)),
                       slot.clearance,
                       {Solid{{0.5f, 0.5f, 0.5f}, {0, 2, -side}}, Solid{{0.5f, 0.5f, 0.5f}, {0, 2, side}}},
                       {Pass(Form::kBall, speed, {1, 0, 0}, {0, 2, slot.offset})}});
    }
  Check("slot", cases);
}

}  // namespace
}  // namespace gh::test
