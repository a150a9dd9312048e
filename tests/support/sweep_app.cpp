/*
 * Fills an application folder for the bad-argument sweep and the random script calls. Two models
 * share one triangle GMF but differ in their class scripts, and a scene refers to the first.
 * SweepPreamble builds the Lua prefix that names the files the sweep reads. Those paths come from
 * GH_SOURCE_DIR at compile time, so the scripts read them from the source tree rather than from
 * the folder.
 */
#include "support/sweep_app.h"

#include <fstream>
#include <sstream>

#include "support/model_class_script.h"
#include "tools/gmf_writer.h"
#include "tools/scene_file_writer.h"

namespace gh::test {

void WriteSweepFiles(const AppFolder& app) {
  app.Write("Models/sweep.gmf", tools::GMFTriangleModel().Write());
  // Each Load appends its stream to the global list SWEEP_STREAMS, which is created on first use.
  app.Write("Models/sweep.lua", ModelClassScript(R"(
  function o:Load(stream)
    SWEEP_STREAMS = SWEEP_STREAMS or {}
    SWEEP_STREAMS[#SWEEP_STREAMS + 1] = stream
  end
)"));
  // The random script calls' model whose hooks run what their lines set in HOOKS.
  app.Write("Models/hooked.gmf", tools::GMFTriangleModel().Write());
  // run looks HOOKS[name] up on every call, so a script can set or change a hook at any time; a
  // missing HOOKS or entry does nothing. Each hook gets the model and at most one argument.
  app.Write("Models/hooked.lua", ModelClassScript(R"(
  local function run(name, a)
    local f = HOOKS and HOOKS[name]
    if f then f(model, a) end
  end
  function o:Draw(camera) run("Draw", camera) end
  function o:DrawEach(camera) run("DrawEach", camera) end
  function o:UpdateMatrix() run("UpdateMatrix") end
  function o:Update() run("Update") end
  function o:UpdatePhysics() run("UpdatePhysics") end
  function o:Collision(entity) run("Collision", entity) end
  function o:ReceiveMessage(message) run("ReceiveMessage", message) end
  function o:Reset() run("Reset") end
)"));
  // The scene loads sweep.gmf and carries 64 bytes of user data.
  app.Write("Maps/sweep.vxs",
            tools::SceneFileWriter().Model("sweep.gmf").UserData(std::string(64, '\x7f')).Close().Bytes());
}

std::string SweepPreamble() {
  // An unreadable ends file leaves the stream empty, and the preamble then holds only the two
  // globals.
  std::ifstream in(GH_SOURCE_DIR "/tests/script/binding_sweep_ends.lua", std::ios::binary);
  std::stringstream ends;
  ends << in.rdbuf();
  return "SWEEP_TABLE = \"" GH_SOURCE_DIR
         "/script/bindings.tsv\"\n"
         "SWEEP_OBJECTS = \"" GH_SOURCE_DIR "/tests/script/binding_sweep_objects.lua\"\n" +
         ends.str();
}

}  // namespace gh::test
