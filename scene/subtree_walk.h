#pragma once
// The one walk over an entity's subtree. Hierarchies may be hundreds of thousands deep
// (a chain of pivots, each the child of the one before), so the walk keeps its way
// down on the heap, never on the call stack: depth costs memory, not stack frames.
//
// enter(e) runs before e's kids and returns whether to go down into them; leave(e)
// runs after them (or at once when enter declined). Both see the root too. Kids are
// met in kids order. Callbacks may change the hierarchy as they run: the walk holds
// the entity it is in and the link of the next kid, so a kid that leaves its parent
// (freed or moved elsewhere) is passed over and the walk goes on with the kids still
// listed after it.
#include <cstddef>
#include <vector>

#include "platform/list.h"
#include "scene/entity.h"

namespace gh {

struct SubtreeWalkFrame {
  Ref<TEntity> entity;
  Ref<TLink> next;  // the next kid to visit, or Null once they are done
};

// The frames of every walk in progress on this thread: a walk started inside another
// (a callback moving an entity) stacks its frames above the outer walk's, and pops
// them before the outer one goes on. Kept between walks, so walks allocate nothing
// once the deepest hierarchy met has been walked.
std::vector<SubtreeWalkFrame>& SubtreeWalkStack();

template <class Enter, class Leave>
void WalkSubtree(TEntity* root, Enter&& enter, Leave&& leave) {
  Ref<TEntity> keepRoot(root);
  if (!enter(root)) {
    leave(root);
    return;
  }
  if (!root->HasKids()) {  // most entities have no kids: no frame at all
    leave(root);
    return;
  }
  std::vector<SubtreeWalkFrame>& stack = SubtreeWalkStack();
  const size_t base = stack.size();
  struct Unwind {  // an error thrown by a callback leaves no frame behind
    std::vector<SubtreeWalkFrame>& stack;
    size_t base;
    ~Unwind() { stack.resize(base); }
  } unwind{stack, base};
  stack.push_back({keepRoot, Ref<TLink>(root->FirstKidLink())});
  while (stack.size() > base) {
    if (TLink* link = stack.back().next.get()) {
      Ref<TEntity> kid(static_cast<TEntity*>(link->Value()));
      stack.back().next = link->NextLink();
      if (!kid) continue;  // the entry left its list after the walk took its link
      if (enter(kid.get())) {
        stack.push_back({kid, Ref<TLink>(kid->FirstKidLink())});
      } else {
        leave(kid.get());
      }
    } else {
      Ref<TEntity> done = std::move(stack.back().entity);
      stack.pop_back();
      leave(done.get());
    }
  }
}

// Visits the root and every descendant once, before their kids.
template <class Visit>
void ForEachInSubtree(TEntity* root, Visit&& visit) {
  WalkSubtree(
      root,
      [&](TEntity* e) {
        visit(e);
        return true;
      },
      [](TEntity*) {});
}

}  // namespace gh
