// The main of every test program: the physics and script answers are connected, as the
// engine start-up would, so that a test's worlds have physics and its scripts run without
// that start-up.
// Rendering, assets and terrain stay unconnected unless a test starts the engine.
#include <gtest/gtest.h>

#include "engine/engine_boundaries.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  gh::ConnectPhysicsAnswers();
  gh::ConnectScriptAnswers();
  return RUN_ALL_TESTS();
}
