#pragma once
// The engine module start-up: brings the engine up once per process, before any world
// exists. It opens no window and loads no library (CreateWorld loads the physics and
// audio libraries). In this order it
//   1. sets its guard,
//   2. registers the embedded files (default font, terrain patches) for "incbin::",
//   3. starts the modules the engine imports, each once: ... the log stream, the audio
//      module (which brings up the abstract file system, the zip streams and the
//      application timer) and the engine support module (noise texture, writers, ...),
//   4. registers the engine's classes in source order, making each class's class-level
//      state just before the class,
//   5. creates the script command holders, hands the engine's binding registrations to
//      the binding kit and creates the 2D drawing state,
//   6. registers the texture and mesh loaders by extension,
//   7. creates the collision-response table and the back-buffer object,
//   8. registers the material loader,
//   9. creates the render buffers' texture-slot table,
//  10. adds the script flip hook to the window's flip hooks,
//  11. fills the material stipple mask.
//
// How a subsystem joins the start-up (engine/engine_module.cpp holds the tables):
// - A module start-up: put the function in its row of kImportedModules,
//   kAudioModuleSteps or kSupportModuleSteps, e.g. {"abstract file system",
//   InitAbstractFileSystemModule}. The function must be safe to call more than once
//   (modules are started from several places; guard it).
// - A class: put `&TTerrain::StaticClass` in the class's row of kEngineClasses. Its
//   class-level state goes in the same row as a function that creates it, e.g.
//   {"TTerrain", CreateTerrainClassState, &TTerrain::StaticClass}.
// - Work after the classes (loaders, holders, back buffer, tables): fill the function
//   of its row in kAfterClassSteps.
// A row whose function is nullptr is skipped; PendingStartupSteps() lists them. Rows
// never move: their order is the engine's start-up order.
#include <span>
#include <string>
#include <vector>

#include "foundation/startup_steps.h"

namespace gh {

// Returns 0. Only the first call does anything.
int InitEngineModule();

// The imported modules that carry their own start-up sequence; each runs once.
int InitAudioModule();
int InitEngineSupportModule();

// The start-up tables, in order (for diagnostics and tests).
std::span<const ClassStep> EngineClassSteps();
// Names of the steps whose subsystem has not filled them in yet, in start-up order.
std::vector<std::string> PendingStartupSteps();

}  // namespace gh
