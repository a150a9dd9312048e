/*
 * Runs start-up tables front to back, skipping each null function pointer; a class step makes its
 * state before it registers.
 */
#include "foundation/startup_steps.h"

namespace gh {

void NothingToStart() {}

void RunStartupSteps(std::span<const StartupStep> steps) {
  for (const StartupStep& step : steps)
    if (step.run) step.run();
}

void RunClassSteps(std::span<const ClassStep> steps) {
  for (const ClassStep& step : steps) {
    if (step.createState) step.createState();
    if (step.classInfo) RegisterClass(step.classInfo());
  }
}

}  // namespace gh
