#pragma once
// The application folder that the bad-argument sweep (tests/script/binding_sweep.lua)
// and the random script calls (tests/script/script_calls.lua) run in.
#include <string>

#include "support/app_runner.h"

namespace gh::test {

// Writes the files the sweep's objects load (binding_sweep_objects.lua): a model whose
// class script keeps every stream its "Load" is given, a scene that hands it some
// bytes, the way scripts come by a stream, and the random calls' model "hooked.gmf",
// whose class-script hooks run what the global table HOOKS holds under their names.
void WriteSweepFiles(const AppFolder& app);

// The start of a start script that runs the sweep's objects: the paths of the binding
// table and of the objects' file, and the calls left out (binding_sweep_ends.lua).
std::string SweepPreamble();

}  // namespace gh::test
