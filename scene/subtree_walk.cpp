/*
 * Holds each thread's frame stack in a function-local thread_local vector.
 */
#include "scene/subtree_walk.h"

namespace gh {

std::vector<SubtreeWalkFrame>& SubtreeWalkStack() {
  static thread_local std::vector<SubtreeWalkFrame> stack;
  return stack;
}

}  // namespace gh
