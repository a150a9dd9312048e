#include "scene/entity_hold.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/engine_error.h"
#include "scene/entity.h"

namespace gh {

namespace {

struct Holds {
  std::vector<Ref<TEntity>> held;     // innermost last
  std::vector<Ref<TEntity>> waiting;  // frees asked for meanwhile, in order
};

Holds& holds() {
  static Holds* h = new Holds();  // never destroyed: entities may be released at exit
  return *h;
}

// The frees that waited, once no hold is left. A free that fails leaves the others to
// go on: the script that asked for it has long returned. An end of the program asked
// for meanwhile (a free callback's RunTimeError) goes on once they are done, unless an
// error already unwinds the hold: that one ends the call first.
void FreeWaiting(bool unwinding) {
  Holds& h = holds();
  std::exception_ptr programEnd;
  while (h.held.empty() && !h.waiting.empty()) {
    Ref<TEntity> e = std::move(h.waiting.front());
    h.waiting.erase(h.waiting.begin());
    if (e->IsFreed()) continue;
    try {
      e->Free();
    } catch (const ProgramEndError&) {
      if (!programEnd) programEnd = std::current_exception();
    } catch (const EngineError&) {
    }
  }
  if (programEnd && !unwinding) std::rethrow_exception(programEnd);
}

}  // namespace

EntityHold::EntityHold(TEntity* entity) : errorsInFlight_(std::uncaught_exceptions()) {
  holds().held.emplace_back(entity);
}

EntityHold::~EntityHold() noexcept(false) {
  Holds& h = holds();
  const Ref<TEntity> entity = std::move(h.held.back());
  h.held.pop_back();
  FreeWaiting(std::uncaught_exceptions() > errorsInFlight_);
}

bool FreeWaitsForHold(TEntity* entity) {
  Holds& h = holds();
  if (h.held.empty()) return false;
  const bool holdsIt = std::any_of(h.held.begin(), h.held.end(), [entity](const Ref<TEntity>& held) {
    for (TEntity* e = held.get(); e; e = e->parent.get())
      if (e == entity) return true;
    return false;
  });
  if (!holdsIt) return false;
  if (std::none_of(h.waiting.begin(), h.waiting.end(), [entity](const Ref<TEntity>& w) { return w.get() == entity; }))
    h.waiting.emplace_back(entity);
  return true;
}

}  // namespace gh
