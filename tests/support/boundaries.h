#pragma once
// Stand-in answers for a boundary, for the scope of a test: the stand-in derives from
// the boundary (whose defaults answer "nothing there") or from a layer's answers, and
// overrides what the test needs.
//
//   struct Controllers : PhysicsBoundary { void UpdateController(...) override {...} };
//   Controllers standIn;
//   test::UseAnswers<PhysicsBoundary> use(standIn);
namespace gh::test {

template <class Boundary>
class UseAnswers {
public:
  explicit UseAnswers(Boundary& answers) : previous_(&Boundary::Get()) { Boundary::Set(&answers); }
  ~UseAnswers() { Boundary::Set(previous_); }
  UseAnswers(const UseAnswers&) = delete;
  UseAnswers& operator=(const UseAnswers&) = delete;

private:
  Boundary* previous_;
};

}  // namespace gh::test
