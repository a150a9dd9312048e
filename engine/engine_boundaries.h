#pragma once
// Where the lower layers' boundaries get their answers: once, at start-up, from the
// layers above them. ARCHITECTURE.md lists each boundary, who asks it and who answers.

namespace gh {

// Connects every boundary to its answering layer. Safe to call more than once; the
// engine start-up calls it.
void ConnectBoundaries();

// Only the physics answers: what programs that make worlds without the engine start-up
// (test and benchmark programs) need for a world with physics.
void ConnectPhysicsAnswers();

// Only the script answers (scene/script_boundary.h): what programs that run scripts
// without the engine start-up (test and benchmark programs) need.
void ConnectScriptAnswers();

}  // namespace gh
